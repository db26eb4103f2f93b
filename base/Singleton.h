#pragma once

#include <atomic>
#include <mutex>

// One object of T per process, created on first use from any thread.
//
// T derives publicly from Singleton<T>, keeps its constructor and destructor protected and
// befriends Singleton<T>. The library that defines T instantiates the template for it
// (VLO_SINGLETON_INSTANTIATE in its .cpp) and announces that in T's header
// (VLO_SINGLETON_EXTERN), so every module that asks for T goes through the owner's one pointer
// and mutex. The template keeps default visibility even in libraries built with hidden
// symbols: that is what exports the owner's instantiation.
template <class T>
class __attribute__((visibility("default"))) Singleton
{
public:
    static T* instance()
    {
        T* expected = nullptr;
        // Only asks whether the pointer is still null; swaps null for null.
        if (s_instance.compare_exchange_strong(expected, nullptr)) {
            std::lock_guard<std::mutex> lock(s_mutex);
            expected = nullptr;
            if (s_instance.compare_exchange_strong(expected, nullptr))
                s_instance.store(new T, std::memory_order_release);
        }
        return s_instance.load(std::memory_order_acquire);
    }

    // Not serialised against instance(): the caller makes sure nobody else uses T meanwhile.
    static void clear()
    {
        T* old = s_instance.exchange(nullptr);
        delete old;
    }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static std::mutex s_mutex;
    static std::atomic<T*> s_instance;
};

template <class T>
std::mutex Singleton<T>::s_mutex;

template <class T>
std::atomic<T*> Singleton<T>::s_instance{nullptr};

// In T's header, after the class: other modules use the owner's instantiation.
#define VLO_SINGLETON_EXTERN(T) extern template class Singleton<T>;
// In the owning library's source: the one instantiation.
#define VLO_SINGLETON_INSTANTIATE(T) template class Singleton<T>;
