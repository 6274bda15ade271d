#pragma once
#include <string>
#include <utility>

#include "core/app_error.hpp"

namespace k5::test {

// The display text of the AppError that f() throws, or "no error".
template <class F>
std::string error_text(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const AppError& e) {
        return e.display();
    }
    return "no error";
}

}  // namespace k5::test
