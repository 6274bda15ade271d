#pragma once
#include <string>

namespace k5 {

// The current user's entry in the user database; empty fields when there is none.
struct UserAccount {
    std::string name;
    std::string home;
    std::string shell;
};

UserAccount current_user_account();

}  // namespace k5
