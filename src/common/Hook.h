// A shared place where a window or the program installs a hook (a handler, an opener, a source,
// an object behind an interface) for as long as the registration it gets back lives.
#pragma once

#include <QList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace nbx {

// Removes its hook when it goes (or on reset()). Move-only.
class [[nodiscard]] HookRegistration {
public:
    HookRegistration() = default;
    HookRegistration(HookRegistration&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    HookRegistration& operator=(HookRegistration&& other) noexcept
    {
        if (this != &other) {
            reset();
            remove_ = std::exchange(other.remove_, {});
        }
        return *this;
    }
    HookRegistration(const HookRegistration&) = delete;
    HookRegistration& operator=(const HookRegistration&) = delete;
    ~HookRegistration() { reset(); }

    void reset()
    {
        if (const std::function<void()> remove = std::exchange(remove_, {}))
            remove();
    }

private:
    template <class T>
    friend class HookSlot;
    explicit HookRegistration(std::function<void()> remove) : remove_(std::move(remove)) {}
    std::function<void()> remove_;
};

// Several hooks installed together, removed together.
using HookRegistrations = std::vector<HookRegistration>;

// Registrations may overlap (a language reload builds the new main window before the old one
// goes): the newest one alive is the one used, and each removes only its own. A slot outlives its
// registrations (it is static).
template <class T>
class HookSlot {
public:
    HookSlot() = default;
    HookSlot(const HookSlot&) = delete;
    HookSlot& operator=(const HookSlot&) = delete;

    HookRegistration install(T value)
    {
        const std::uint64_t id = ++lastId_;
        entries_.push_back({id, std::move(value)});
        return HookRegistration([this, id] {
            std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
        });
    }

    // The newest installed value, or T() while none is.
    T current() const { return entries_.empty() ? T() : entries_.back().value; }

    // Every installed value, the newest first.
    QList<T> installed() const
    {
        QList<T> out;
        for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
            out << e->value;
        return out;
    }

private:
    struct Entry {
        std::uint64_t id;
        T value;
    };
    std::vector<Entry> entries_;
    std::uint64_t lastId_ = 0;
};

} // namespace nbx
