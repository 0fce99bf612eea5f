// Hooks of one kind that several add-ons register, called in the order they were added. Each add
// returns a Registration; a hook whose registration is gone is never called again, and a
// registration that outlives the list releases nothing.
#pragma once

#include "seam/Registration.h"

#include <map>
#include <memory>
#include <vector>

namespace qev::seam {

template <class Hook> class HookList {
public:
    Registration add(Hook hook) {
        const int key = state_->next++;
        state_->hooks.emplace(key, std::move(hook));
        return Registration([weak = std::weak_ptr<State>(state_), key] {
            if (const auto state = weak.lock())
                state->hooks.erase(key);
        });
    }

    // A copy, so that a hook may register or release hooks while the list is walked.
    std::vector<Hook> hooks() const {
        std::vector<Hook> all;
        all.reserve(state_->hooks.size());
        for (const auto& [key, hook] : state_->hooks)
            all.push_back(hook);
        return all;
    }
    bool empty() const { return state_->hooks.empty(); }

private:
    struct State {
        std::map<int, Hook> hooks;
        int next = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace qev::seam
