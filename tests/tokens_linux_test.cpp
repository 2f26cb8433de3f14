// The token store on the Secret Service: gnome-keyring on a private D-Bus session.
#include <array>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/secret_service.hpp"
#include "support/token_store_cases.hpp"

namespace quillory::test {

std::shared_ptr<tokens::CredentialBackend> backend_under_test() { return tokens::make_platform_backend(); }

namespace {

// Gives what the command prints on its standard output, joined from pieces of at most 255
// characters. The exit status is dropped and a command that cannot be started gives an empty
// string, so a failure shows up as a mismatch in the caller's comparison.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
        pclose(pipe);
    }
    return out;
}

TEST_F(TokenStoreCases, ItemsAreFoundByOtherToolsUnderTheServiceAndEntryName) {
    ASSERT_TRUE(store_.save_tokens("visible-access", "visible-refresh"));
    EXPECT_EQ(run("secret-tool lookup service com.quillory.desktop username access_token"), "visible-access");
    EXPECT_EQ(run("secret-tool lookup service com.quillory.desktop username refresh_token"), "visible-refresh");
    // Replacing keeps one item per entry.
    ASSERT_TRUE(store_.save_tokens("second", "second-r"));
    const std::string items = run("secret-tool search --all service com.quillory.desktop 2>&1");
    std::size_t count = 0;
    // Two saves of two entries leave 2 matches when the second save replaces, and would leave 4 if
    // it added items.
    for (auto at = items.find("username = "); at != std::string::npos; at = items.find("username = ", at + 1)) ++count;
    EXPECT_EQ(count, 2U) << items;
}

}  // namespace
}  // namespace quillory::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new quillory::test::PrivateSecretService(true));  // NOLINT: gtest owns it
    // Sets up the environment before the first fixture is built, so the backend is made with the
    // private bus address already in place.
    return RUN_ALL_TESTS();
}
