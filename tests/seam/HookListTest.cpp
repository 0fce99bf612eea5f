// Hooks several add-ons register at once: called in the order added, each gone with its
// registration, a registration moved keeps its hook, and one that outlives its list releases nothing.
#include "seam/HookList.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using qev::seam::HookList;
using qev::seam::Registration;

namespace {

using Hook = std::function<std::string()>;

std::string calls(const HookList<Hook>& list) {
    std::string all;
    for (const Hook& hook : list.hooks())
        all += hook();
    return all;
}

TEST(HookList, HooksRunInTheOrderAddedAndEachGoesWithItsRegistration) {
    HookList<Hook> list;
    Registration a = list.add([] { return std::string("a"); });
    Registration b = list.add([] { return std::string("b"); });
    Registration c = list.add([] { return std::string("c"); });
    EXPECT_EQ(calls(list), "abc");
    b.reset();
    EXPECT_EQ(calls(list), "ac");
    b.reset(); // a second release does nothing
    {
        Registration d = list.add([] { return std::string("d"); });
        EXPECT_EQ(calls(list), "acd");
    }
    EXPECT_EQ(calls(list), "ac");
    a = Registration(); // assigning over a registration releases its hook
    EXPECT_EQ(calls(list), "c");
    c.reset();
    EXPECT_TRUE(list.empty());
}

TEST(HookList, AMovedRegistrationKeepsItsHook) {
    HookList<Hook> list;
    Registration first = list.add([] { return std::string("x"); });
    Registration moved(std::move(first));
    EXPECT_FALSE(first); // NOLINT: the moved-from registration is empty on purpose
    first.reset();
    EXPECT_EQ(calls(list), "x");
    Registration assigned;
    assigned = std::move(moved);
    EXPECT_EQ(calls(list), "x");
    assigned.reset();
    EXPECT_EQ(calls(list), "");
}

TEST(HookList, ARegistrationThatOutlivesItsListReleasesNothing) {
    Registration kept;
    {
        HookList<Hook> list;
        kept = list.add([] { return std::string("gone"); });
    }
    EXPECT_TRUE(kept);
    kept.reset();
    EXPECT_FALSE(kept);
}

TEST(HookList, AHookMayReleaseItselfWhileTheListIsWalked) {
    HookList<Hook> list;
    Registration self;
    self = list.add([&self] {
        self.reset();
        return std::string("once");
    });
    Registration other = list.add([] { return std::string("+other"); });
    EXPECT_EQ(calls(list), "once+other");
    EXPECT_EQ(calls(list), "+other");
}

} // namespace
