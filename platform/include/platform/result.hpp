#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace intake {

// The error side of a Result, spelt out where one is returned so that a value and an error
// of the same type never mix.
template <class E>
class Unexpected {
public:
    explicit Unexpected(E error) : error_(std::move(error)) {}

    E& error() & { return error_; }
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// A value or an error, with the members and meaning of the standard's expected (C++23), so
// that moving to it replaces this class by
//     template <class T, class E> using Result = std::expected<T, E>;
// and Unexpected by std::unexpected. Reading the side that is not held is a bug; it throws
// std::bad_variant_access (std::bad_optional_access for Result<void, E>) rather than the
// standard's exception type.
template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T>
    requires std::is_constructible_v<T, U&&> &&(!std::is_same_v<std::remove_cvref_t<U>, Result>)&&(
        !std::is_same_v<std::remove_cvref_t<U>, Unexpected<E>>)Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class G>
    requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& error)
        : state_(std::in_place_index<1>, error.error()) {}

    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& error)
        : state_(std::in_place_index<1>, std::move(error).error()) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }

    E& error() & { return std::get<1>(state_); }
    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> state_;
};

// Success that carries nothing, or an error; made by `return {};`.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;

    template <class G>
    requires std::is_constructible_v<E, const G&> Result(const Unexpected<G>& error)
        : error_(error.error()) {}

    template <class G>
    requires std::is_constructible_v<E, G&&> Result(Unexpected<G>&& error)
        : error_(std::move(error).error()) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }

    E& error() & { return error_.value(); }
    const E& error() const& { return error_.value(); }
    E&& error() && { return std::move(error_).value(); }

private:
    std::optional<E> error_;
};

}  // namespace intake
