// The token store on the Windows Credential Manager, run under wine.
#include <windows.h>
#include <wincred.h>

#include "support/token_store_cases.hpp"

namespace quillory::test {

std::shared_ptr<tokens::CredentialBackend> backend_under_test() { return tokens::make_platform_backend(); }

namespace {

// Owns what CredReadW allocates for one target. A failed read leaves raw null, so tests check it
// before looking inside; copying is off because two owners would free the same block twice.
struct Credential {
    PCREDENTIALW raw = nullptr;
    explicit Credential(const wchar_t* target) { CredReadW(target, CRED_TYPE_GENERIC, 0, &raw); }
    Credential(const Credential&) = delete;
    Credential& operator=(const Credential&) = delete;
    ~Credential() {
        if (raw != nullptr) CredFree(raw);
    }
};

TEST_F(TokenStoreCases, CredentialsAreWrittenFieldForField) {
    ASSERT_TRUE(store_.save_tokens("Aé", "r"));
    const Credential access(L"access_token.com.quillory.desktop");
    ASSERT_NE(access.raw, nullptr);
    EXPECT_EQ(access.raw->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_STREQ(access.raw->UserName, L"access_token");
    // An absent alias may come back as null or as an empty string; either passes.
    EXPECT_TRUE(access.raw->TargetAlias == nullptr || access.raw->TargetAlias[0] == L'\0');
    EXPECT_STREQ(access.raw->Comment, L"Quillory account token storage");
    EXPECT_EQ(access.raw->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
    EXPECT_EQ(access.raw->Flags, 0U);
    EXPECT_EQ(access.raw->AttributeCount, 0U);
    // UTF-16 little-endian code units, no terminating zero.
    const std::vector<BYTE> blob(access.raw->CredentialBlob, access.raw->CredentialBlob + access.raw->CredentialBlobSize);
    // A is 41 00 and é (U+00E9) is E9 00: four bytes in all, where UTF-8 would give three.
    EXPECT_EQ(blob, (std::vector<BYTE>{'A', 0, 0xE9, 0}));

    const Credential refresh(L"refresh_token.com.quillory.desktop");
    ASSERT_NE(refresh.raw, nullptr);
    EXPECT_STREQ(refresh.raw->UserName, L"refresh_token");
}

TEST_F(TokenStoreCases, TokensOfUpTo1280CodeUnitsFitAndLongerOnesTouchNothing) {
    // 1280 units of two bytes exactly fill the 2560 bytes Credential Manager allows in one blob;
    // 1281 would need 2562.
    const std::string longest(1280, 'x');
    ASSERT_TRUE(store_.save_tokens(longest, "r"));
    EXPECT_EQ(store_.load_tokens()->access_token, longest);

    const auto refused = store_.save_access_token(std::string(1281, 'y'));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
    EXPECT_EQ(store_.load_tokens()->access_token, longest);
    // The limit counts UTF-16 code units: 640 characters outside the BMP are 1280 units.
    std::string astral;
    // Each is four UTF-8 bytes but two UTF-16 units, so a count of bytes would reach 2560 and
    // refuse this token, while a count of characters would reach only 641 with the extra z below
    // and let it through.
    for (int i = 0; i < 640; ++i) astral += "\xF0\x9F\x94\x91";
    EXPECT_TRUE(store_.save_access_token(astral));
    EXPECT_FALSE(store_.save_access_token(astral + "z"));
}

}  // namespace
}  // namespace quillory::test
