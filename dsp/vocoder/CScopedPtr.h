#pragma once
// Single-owner pointer of the vocoder's sub-objects. Objects come from the ordinary runtime
// allocation (new), not from the library's aligned allocator.

template <class T>
class CScopedPtrIf
{
public:
    virtual ~CScopedPtrIf() = default;
    // Deletes the held object unless it is the new one, then takes the new one.
    virtual void reset(T* object) = 0;
};

template <class T>
class CScopedPtr final : public CScopedPtrIf<T>
{
public:
    CScopedPtr() = default;
    CScopedPtr(const CScopedPtr&) = delete;
    CScopedPtr& operator=(const CScopedPtr&) = delete;
    ~CScopedPtr() override { delete held; }

    void reset(T* object) override
    {
        if (held != object)
            delete held;
        held = object;
    }

    T* get() const noexcept { return held; }
    T* operator->() const noexcept { return held; }
    explicit operator bool() const noexcept { return held != nullptr; }

private:
    T* held = nullptr;
};
