/*
 * Checks which launch arguments count as ssh addresses, and that each data folder maps to a valid,
 * stable application id of its own.
 */
#include "shell/single_instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace k5::shell {
namespace {

TEST(SingleInstance, OnlySshAddressesOfASaneLengthAreTaken) {
    // The scheme matches regardless of case and needs a host after it. The length limit falls
    // between 6 + 2042 = 2048 characters, taken, and 2049, refused.
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {"ssh://ops@web1", true},
        {"SSH://ops@web1:2222", true},
        {"ssh://", false},
        {"sftp://ops@web1", false},
        {"--automation", false},
        {"ssh://" + std::string(2042, 'h'), true},
        {"ssh://" + std::string(2043, 'h'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_launch_address(c.text), c.taken) << c.text.substr(0, 40);
}

TEST(SingleInstance, EachDataFolderHasABusNameOfItsOwn) {
    const std::string home = instance_name("/home/ops/.local/share/dev.k5.workspace");
    const std::string test = instance_name("/tmp/k5e2e-1/data/dev.k5.workspace");
    EXPECT_TRUE(g_application_id_is_valid(home.c_str())) << home;
    EXPECT_TRUE(g_application_id_is_valid(test.c_str())) << test;
    EXPECT_NE(home, test);
    // instance_name is stable: the same folder gives the same name, and each name starts with
    // "dev.k5.workspace.d".
    EXPECT_EQ(home, instance_name("/home/ops/.local/share/dev.k5.workspace"));
    EXPECT_EQ(home.rfind("dev.k5.workspace.d", 0), 0u) << home;
}

}  // namespace
}  // namespace k5::shell
