#include <gtest/gtest.h>

#include "cli/console/Redactor.hpp"

using bosun::Redactor;

TEST(Redactor, PasswordOptionKeepsTheOptionAndItsSeparator) {
  EXPECT_EQ(Redactor::redact("notarytool store --password s3cr3t! --team-id X"),
            "notarytool store --password <redacted> --team-id X");
  EXPECT_EQ(Redactor::redact("altool -p   hunter2"), "altool -p   <redacted>");
  EXPECT_EQ(Redactor::redact("--password=hunter2 next"), "--password=<redacted> next");
  EXPECT_EQ(Redactor::redact(R"(--password "two words" next)"), "--password <redacted> next");
  // A line break is white space too.
  EXPECT_EQ(Redactor::redact("-p\nhunter2"), "-p\n<redacted>");
}

TEST(Redactor, AppSpecificPasswordsAreRemovedAsWholeWords) {
  EXPECT_EQ(Redactor::redact("use abcd-efgh-ijkl-mnop now"), "use <redacted> now");
  // Upper case, five letters in a group or a longer run are not that shape.
  EXPECT_EQ(Redactor::redact("ABCD-efgh-ijkl-mnop"), "ABCD-efgh-ijkl-mnop");
  EXPECT_EQ(Redactor::redact("abcde-fghi-jklm-nopq"), "abcde-fghi-jklm-nopq");
  EXPECT_EQ(Redactor::redact("abcd-efgh-ijkl-mnopq"), "abcd-efgh-ijkl-mnopq");
}

TEST(Redactor, PrivateKeyBodyGoesAndItsMarkersStayOnOneLine) {
  const std::string pem = "key:\n-----BEGIN EC PRIVATE KEY-----\nMHcCAQEEI\nAoGCCqGSM49\n"
                          "-----END EC PRIVATE KEY-----\ntail";
  EXPECT_EQ(Redactor::redact(pem),
            "key:\n-----BEGIN EC PRIVATE KEY-----<redacted>-----END EC PRIVATE KEY-----\ntail");
  // Two keys: the lazy body stops at the first end marker, so the text between them survives.
  EXPECT_EQ(Redactor::redact("-----BEGIN PRIVATE KEY-----a-----END PRIVATE KEY----- mid "
                             "-----BEGIN PRIVATE KEY-----b-----END PRIVATE KEY-----"),
            "-----BEGIN PRIVATE KEY-----<redacted>-----END PRIVATE KEY----- mid "
            "-----BEGIN PRIVATE KEY-----<redacted>-----END PRIVATE KEY-----");
  // A public key is not a secret.
  const std::string publicKey = "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----";
  EXPECT_EQ(Redactor::redact(publicKey), publicKey);
}

TEST(Redactor, BearerTokenInAnyLetterCase) {
  EXPECT_EQ(Redactor::redact("Authorization: Bearer eyJhbGciOi.x.y rest"),
            "Authorization: Bearer <redacted> rest");
  EXPECT_EQ(Redactor::redact("AUTHORIZATION:bearer   tok"), "AUTHORIZATION:bearer   <redacted>");
  EXPECT_EQ(Redactor::redact("Authorization: Basic dXNlcg=="), "Authorization: Basic dXNlcg==");
}

TEST(Redactor, TextWithoutSecretsIsReturnedByteForByte) {
  EXPECT_EQ(Redactor::redact(""), "");
  EXPECT_EQ(Redactor::redact("Signing embedded code…"), "Signing embedded code…");
  // Malformed UTF-8 survives unchanged when nothing matches, with and without a "-".
  EXPECT_EQ(Redactor::redact("bad \xFF\xFE bytes"), "bad \xFF\xFE bytes");
  EXPECT_EQ(Redactor::redact("bad-\xC3 --output x"), "bad-\xC3 --output x");
}

TEST(Redactor, BytesAroundASecretAreKeptEvenWhenNotUTF8) {
  EXPECT_EQ(Redactor::redact("\xFF --password hunter2 \xC3"), "\xFF --password <redacted> \xC3");
  EXPECT_EQ(Redactor::redact("\xE2\x80\xA6"
                             "abcd-efgh-ijkl-mnop"),
            "\xE2\x80\xA6<redacted>");
}

// JSON events carry tool output too: every string at any depth is redacted as a whole (a key
// spanning lines included), except the user's own file names.
TEST(Redactor, JSONValuesAreRedactedExceptTheKeptKeys) {
  const std::string pem = "-----BEGIN PRIVATE KEY-----\nMIIE\nabcd\n-----END PRIVATE KEY-----";
  const nlohmann::json value = {{"file", "abcd-efgh-ijkl-mnop.dmg"},
                                {"problems", {"Signing: xcrun -p secret", pem}},
                                {"signing", {{"failed", "abcd-efgh-ijkl-mnop"}}},
                                {"exitCode", 14}};
  const nlohmann::json expected = {
      {"file", "abcd-efgh-ijkl-mnop.dmg"},
      {"problems",
       {"Signing: xcrun -p <redacted>",
        "-----BEGIN PRIVATE KEY-----<redacted>-----END PRIVATE KEY-----"}},
      {"signing", {{"failed", "<redacted>"}}},
      {"exitCode", 14}};
  EXPECT_EQ(bosun::Redactor::redact(value, {"file"}), expected);
}
