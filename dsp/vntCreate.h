#pragma once
// The create and destroy steps the library's objects share.

#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "vntResult.h"

// Prepares an object built with new (std::nothrow) (null when that failed). init(object)
// returns a result code, or nothing when it reports failure only by std::bad_alloc. On
// failure the object is deleted and *out is left alone; std::bad_alloc gives 1000001.
// 0 with *out set to the object, else the failure's code.
template <typename Out, typename T, typename Init>
[[nodiscard]] int vntCreate(Out** out, T* object, Init&& init)
{
    if (!object)
        return kVntOutOfMemory;
    int result = kVntOutOfMemory;
    try
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Init&, T&>>)
        {
            init(*object);
            result = kVntOk;
        }
        else
        {
            result = init(*object);
        }
    }
    catch (const std::bad_alloc&)
    {
        result = kVntOutOfMemory;
    }
    if (result != kVntOk)
    {
        delete object;
        return result;
    }
    *out = object;
    return kVntOk;
}

// Deletes *p and nulls it. 0; 5000003 when p or *p is null.
template <typename T>
int vntDestroy(T** p) noexcept
{
    if (!p || !*p)
        return kVntInvalidArgument;
    delete *p;
    *p = nullptr;
    return kVntOk;
}

// Frees an object with the library's destroy function of its class, whether that takes the
// object or the address of a pointer to it (which it nulls).
template <auto Destroy>
struct vntDestroyWith
{
    template <typename T>
    void operator()(T* object) const noexcept
    {
        if constexpr (std::is_invocable_v<decltype(Destroy), T**>)
            Destroy(&object);
        else
            Destroy(object);
    }
};

// Sole owner of an object made by a CreateInstance; frees it with the class's own destroy
// function, so an object half built by a failed set-up is released like a whole one.
template <typename T, auto Destroy>
using vntOwned = std::unique_ptr<T, vntDestroyWith<Destroy>>;

// Runs create(&raw, args...) and hands what it made (even on failure) to `owner`; returns
// its code. create is a CreateInstance or a callable that wraps one.
template <typename Owner, typename Create, typename... Args>
[[nodiscard]] int vntCreateInto(Owner& owner, Create&& create, Args&&... args)
{
    typename Owner::pointer raw = nullptr;
    const int result = std::invoke(create, &raw, std::forward<Args>(args)...);
    owner.reset(raw);
    return result;
}
