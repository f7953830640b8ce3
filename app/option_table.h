// The command-line programs read their arguments against tables of options with one scanner:
// "--name", "--name VALUE" or "--name=VALUE" as each row allows, "--" ending the options and "-"
// standing for an operand. The rows every program shares, and their help, are written here once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace takahe::app {

enum class ValueForm : std::uint8_t {
    None,     // a switch: "--log"
    Either,   // "--out DIR" or "--out=DIR"
    Optional, // "--archive" alone, or "--archive=FILE": the word after it may be an operand
};

template <typename Key> struct OptionRow {
    Key key;
    std::string_view name;
    ValueForm form = ValueForm::None;
    std::string_view needs = {}; // what a missing value is said to need: "a file", "DIR"
};

template <typename Key> struct GivenOption {
    const OptionRow<Key>* row = nullptr;
    std::string value; // empty for a switch, or an Optional row given without one
};

// The rows of --config, --help (-h) and --version, under the program's own keys.
template <typename Key>
constexpr std::array<OptionRow<Key>, 4> sharedOptionRows(Key config, Key help, Key version) {
    return {{{config, "--config", ValueForm::Either, "a file"},
             {help, "--help"},
             {help, "-h"},
             {version, "--version"}}};
}

// Their help, the last lines of every program's options.
inline constexpr std::string_view SharedOptionsHelp =
    "  --config FILE\n"
    "              read the settings from FILE instead of the first conf.ini found in\n"
    "              the program's folder, $XDG_CONFIG_HOME/takahe7 (~/.config/takahe7)\n"
    "              and takahe7 under each of $XDG_CONFIG_DIRS (/etc/xdg)\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

template <typename Row, std::size_t First, std::size_t Second>
constexpr std::array<Row, First + Second> joinedRows(const std::array<Row, First>& first,
                                                     const std::array<Row, Second>& second) {
    std::array<Row, First + Second> rows{};
    std::ranges::copy(first, rows.begin());
    std::ranges::copy(second, rows.begin() + First);
    return rows;
}

// Reads arguments (without the program's name) in order: each option, with its value, goes to
// onOption, each operand to onOperand; either may refuse with a message. The first message, or
// one of the scanner's own ("unknown option --x", "--out needs DIR", "--log takes no value"),
// ends the scan and is returned; "" when every argument was taken.
template <typename Key>
std::string scanArguments(std::span<const std::string_view> arguments,
                          std::span<const OptionRow<Key>> table,
                          const std::function<std::string(GivenOption<Key>)>& onOption,
                          const std::function<std::string(std::string_view)>& onOperand) {
    bool isOptionsEnd = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (isOptionsEnd || argument.empty() || argument.front() != '-' || argument == "-") {
            if (std::string refusal = onOperand(argument); !refusal.empty()) return refusal;
            continue;
        }
        if (argument == "--") {
            isOptionsEnd = true;
            continue;
        }
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
        const std::string_view name = argument.substr(0, equals);
        const auto row = std::ranges::find(table, name, &OptionRow<Key>::name);
        if (row == table.end()) return "unknown option " + std::string(name);
        const bool isJoined = equals != argument.npos;
        GivenOption<Key> given{&*row, isJoined ? std::string(argument.substr(equals + 1)) : ""};
        switch (row->form) {
        case ValueForm::None:
            if (isJoined) return std::string(name) + " takes no value";
            break;
        case ValueForm::Either:
            if (!isJoined && i + 1 < arguments.size()) given.value = std::string(arguments[++i]);
            if (given.value.empty()) return std::string(name) + " needs " + std::string(row->needs);
            break;
        case ValueForm::Optional:
            if (isJoined && given.value.empty())
                return std::string(name) + "= needs " + std::string(row->needs);
            break;
        }
        if (std::string refusal = onOption(std::move(given)); !refusal.empty()) return refusal;
    }
    return {};
}

} // namespace takahe::app
