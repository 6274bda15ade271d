#pragma once
#include <string>

#include "core/app_error.hpp"

namespace k5::test {

// The display text of the AppError that fn throws; "(no failure)" when it returns.
template <class F>
std::string error_text(F&& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.display();
    }
    return "(no failure)";
}

}  // namespace k5::test
