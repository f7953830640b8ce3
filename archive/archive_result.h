// What every archive operation returns: its value, or one message that names the archive's file
// and the reason, for the caller to show and go on.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace takahe::archive {

struct ArchiveError {
    std::string message; // "<file>: <what failed>: <reason>"
    // A failed add or commit: the frames it cost, those rolled back and the one not added.
    std::size_t framesLost = 0;
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}            // NOLINT: implicit by design
    Result(ArchiveError error) : m_state(std::move(error)) {} // NOLINT: implicit by design

    [[nodiscard]] bool isOk() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return isOk(); }

    [[nodiscard]] T& value() & { return std::get<0>(m_state); }
    [[nodiscard]] const T& value() const& { return std::get<0>(m_state); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(m_state)); }
    [[nodiscard]] const ArchiveError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, ArchiveError> m_state;
};

// An operation that gives nothing back but may fail.
struct Done {};
using Status = Result<Done>;

} // namespace takahe::archive
