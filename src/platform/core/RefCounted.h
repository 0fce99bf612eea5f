// Interface reference counting with the owner rule: an object that has an owner is never
// freed by its count; one without owner frees itself when the last reference goes.
#pragma once

#include <atomic>
#include <utility>

namespace qev {

// Every interface handed out by reference derives from this.
class IInterface {
public:
    virtual int addRef() noexcept = 0;
    virtual int release() noexcept = 0;

protected:
    ~IInterface() = default;
};

// Implementation of the count for a concrete class. The count is 1 while the object is being
// built, so references taken and dropped during construction cannot free it; the most derived
// constructor ends with finishConstruction().
class RefCounted {
public:
    virtual ~RefCounted() = default;

    int addRefImpl() noexcept { return ++count_; }
    int releaseImpl() noexcept {
        const int left = --count_;
        if (left == 0 && !owned_)
            delete this;
        return left;
    }
    int refCount() const noexcept { return count_.load(); }
    bool hasOwner() const noexcept { return owned_; }

protected:
    void finishConstruction(bool owned) noexcept {
        owned_ = owned;
        --count_;
    }

private:
    std::atomic<int> count_{1};
    bool owned_ = false;
};

// Smart reference to an IInterface: adds a reference when it takes one, releases it when it goes.
template <class T> class IntfPtr {
public:
    IntfPtr() = default;
    IntfPtr(std::nullptr_t) {}
    explicit IntfPtr(T* p) : p_(p) {
        if (p_)
            p_->addRef();
    }
    IntfPtr(const IntfPtr& o) : IntfPtr(o.p_) {}
    // Takes over a reference the caller already holds (as a successful query gives one).
    static IntfPtr adopt(T* p) {
        IntfPtr r;
        r.p_ = p;
        return r;
    }
    IntfPtr(IntfPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~IntfPtr() { reset(); }
    IntfPtr& operator=(IntfPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr))
            p->release();
    }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const IntfPtr& a, const IntfPtr& b) { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

} // namespace qev
