// The token store when the session has no Secret Service at all.
#include <gtest/gtest.h>

#include "support/secret_service.hpp"
#include "tokens/token_store.hpp"

namespace quillory::test {
namespace {

TEST(SecretServiceUnavailable, SavingFailsWithTheStorageAccessTextAndLoadingFindsNothing) {
    tokens::TokenStore store(tokens::make_platform_backend());
    const auto saved = store.save_tokens("a", "r");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("Couldn't access platform secure storage: ", 0), 0U) << saved.error();
    EXPECT_FALSE(store.load_tokens());
    store.clear_tokens();
}

}  // namespace
}  // namespace quillory::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new quillory::test::PrivateSecretService(false));  // NOLINT: gtest owns it
    return RUN_ALL_TESTS();
}
