/*
 * Drives a token store and the backend beneath it side by side: tests save through the store, then
 * read back through the store or straight from the backend, so both layers are checked on the same
 * entries. The tests are defined right here, so only one source file of a program can include it.
 */
#pragma once

// Behaviours every platform's token store must show; each platform's test file includes
// this after defining the backend under test.
#include <gtest/gtest.h>

#include "tokens/token_store.hpp"

namespace quillory::test {

// Defined by the including test file: a backend of the store under test.
std::shared_ptr<tokens::CredentialBackend> backend_under_test();

class TokenStoreCases : public ::testing::Test {
protected:
    void SetUp() override { store_.clear_tokens(); }
    void TearDown() override { store_.clear_tokens(); }

    std::shared_ptr<tokens::CredentialBackend> backend_ = backend_under_test();
    // Built from the backend above, which must stay declared first: members are initialised in
    // order of declaration.
    tokens::TokenStore store_{backend_};
};

TEST_F(TokenStoreCases, NothingStoredLoadsNothingAndClearingIsNoError) {
    EXPECT_FALSE(store_.load_tokens());
    store_.clear_tokens();
    EXPECT_TRUE(backend_->remove(tokens::access_entry));
    EXPECT_FALSE(store_.load_tokens());
}

TEST_F(TokenStoreCases, TokensRoundTripExactlyAndReplaceEachOther) {
    // Nothing is cleared between the passes, so the later ones also prove that a save overwrites.
    // The last pair's empty access token must load as a stored token, not as a missing one.
    for (const auto& [access, refresh] :
         {std::pair<std::string, std::string>{"eyJhbGciOiJIUzI1NiJ9.e30.abc", "r-1"},
          std::pair<std::string, std::string>{"Zugangsschlüssel 🔑 τ", "更新トークン"},
          std::pair<std::string, std::string>{"", " spaced "}}) {
        ASSERT_TRUE(store_.save_tokens(access, refresh));
        const auto loaded = store_.load_tokens();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->access_token, access);
        EXPECT_EQ(loaded->refresh_token, refresh);
    }
}

TEST_F(TokenStoreCases, SavingTheAccessTokenLeavesTheRefreshTokenAlone) {
    ASSERT_TRUE(store_.save_tokens("a-1", "r-1"));
    ASSERT_TRUE(store_.save_access_token("a-2"));
    const auto loaded = store_.load_tokens();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->access_token, "a-2");
    EXPECT_EQ(loaded->refresh_token, "r-1");
}

TEST_F(TokenStoreCases, OneTokenAloneLoadsNothingAndStaysStored) {
    ASSERT_TRUE(store_.save_access_token("lonely"));
    EXPECT_FALSE(store_.load_tokens());
    // Asks the backend itself, since the store gives the same answer for half a pair as for none.
    EXPECT_EQ(backend_->read(tokens::access_entry), "lonely");
    store_.clear_tokens();
    EXPECT_FALSE(backend_->read(tokens::access_entry));
    EXPECT_FALSE(backend_->read(tokens::refresh_entry));
}

}  // namespace quillory::test
