#include "StandInFixture.hpp"

#include <gmock/gmock.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace macsim::testing {

class NotarizationFlowTest : public StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    addIdentity(developerID);
    ASSERT_EQ(macsim({"profile", "add", "release"}).status, 0);
  }

  fs::path zipOf(const fs::path& app) const {
    const fs::path zip = work / (app.stem().string() + ".zip");
    EXPECT_EQ(run("ditto", {"-c", "-k", "--keepParent", app.string(), zip.string()}).status, 0);
    return zip;
  }
  RunResult submit(const fs::path& file, const std::map<std::string, std::string>& env = {}) const {
    return xcrun({"notarytool", "submit", file.string(), "--keychain-profile", "release", "--wait"},
                 env);
  }
  static std::string submissionID(const std::string& output) {
    const auto at = output.find("  id: ");
    return at == std::string::npos ? "" : output.substr(at + 6, 36);
  }
};

TEST_F(NotarizationFlowTest, SignedAppIsAcceptedStapledAndAcceptedByGatekeeper) {
  const auto app = makeApp("Demo", true);
  signForRelease(app, true);
  const auto zip = zipOf(app);

  // Before notarization Gatekeeper knows the Developer ID but has no ticket.
  const auto before = run("spctl", {"-a", "-vv", "--type", "execute", app.string()});
  EXPECT_EQ(before.status, 3);
  EXPECT_EQ(before.standardError,
            app.string() + ": rejected\nsource=Unnotarized Developer ID\norigin=" + developerID +
                "\n");

  const auto submitted = submit(zip);
  ASSERT_EQ(submitted.status, 0) << submitted.standardError;
  const std::string id = submissionID(submitted.standardOutput);
  EXPECT_EQ(submitted.standardOutput,
            "Conducting pre-submission checks for Demo.zip and initiating connection to the "
            "Apple notary service...\nSubmission ID received\n  id: " +
                id + "\nSuccessfully uploaded file\n  id: " + id + "\n  path: " + zip.string() +
                "\nWaiting for processing to complete.\nCurrent status: Accepted....."
                "Processing complete\n  id: " +
                id + "\n  status: Accepted\n");

  const auto unstapled = xcrun({"stapler", "validate", app.string()});
  EXPECT_EQ(unstapled.status, 65);
  EXPECT_EQ(unstapled.standardOutput,
            "Processing: " + app.string() + "\nDemo.app does not have a ticket stapled to it.\n");

  const auto stapled = xcrun({"stapler", "staple", app.string()});
  EXPECT_EQ(stapled.status, 0);
  EXPECT_EQ(stapled.standardOutput,
            "Processing: " + app.string() + "\nThe staple and validate action worked!\n");
  const auto validated = xcrun({"stapler", "validate", app.string()});
  EXPECT_EQ(validated.status, 0);
  EXPECT_EQ(validated.standardOutput,
            "Processing: " + app.string() + "\nThe validate action worked!\n");

  const auto accepted = run("spctl", {"-a", "-vv", "--type", "execute", app.string()});
  EXPECT_EQ(accepted.status, 0);
  EXPECT_EQ(run("spctl", {"-a", "-vv", "--type", "execute", app.string() + "/"}).status, 0);
  EXPECT_EQ(accepted.standardError,
            app.string() + ": accepted\nsource=Notarized Developer ID\norigin=" + developerID +
                "\n");
  // The stapled ticket is enough offline, and it travels with a copy.
  ASSERT_EQ(run("ditto", {app.string(), (work / "Copy.app").string()}).status, 0);
  EXPECT_EQ(run("spctl", {"--assess", "-vvv", "--type", "exec", (work / "Copy.app").string()},
                {{"MACSIM_OFFLINE", "1"}})
                .status,
            0);

  const auto log = xcrun({"notarytool", "log", id, "--keychain-profile", "release"});
  const auto json = nlohmann::json::parse(log.standardOutput);
  EXPECT_EQ(json["status"], "Accepted");
  EXPECT_EQ(json["statusSummary"], "Ready for distribution");
  EXPECT_TRUE(json["issues"].is_null());
  EXPECT_GE(json["ticketContents"].size(), 5u);
}

TEST_F(NotarizationFlowTest, AdHocAppIsInvalidWithALogNamingEachItem) {
  const auto app = makeApp("Demo", true);
  ASSERT_EQ(run("codesign", {"--force", "--sign", "-", "--deep", app.string()}).status, 0);
  const auto submitted = xcrun({"notarytool", "submit", zipOf(app).string(), "--keychain-profile",
                                "release", "--wait", "--output-format", "json"});
  // Like the real tool: the command succeeds, the verdict says Invalid.
  ASSERT_EQ(submitted.status, 0);
  const auto result = nlohmann::json::parse(submitted.standardOutput);
  EXPECT_EQ(result["status"], "Invalid");
  EXPECT_EQ(result["message"], "Processing complete");

  const auto log = nlohmann::json::parse(
      xcrun({"notarytool", "log", result["id"], "--keychain-profile", "release"}).standardOutput);
  EXPECT_EQ(log["status"], "Invalid");
  EXPECT_EQ(log["statusCode"], 4000);
  std::set<std::string> paths;
  for (const auto& issue : log["issues"]) {
    if (issue["message"] == "The binary is not signed with a valid Developer ID certificate.")
      paths.insert(issue["path"].get<std::string>());
  }
  EXPECT_EQ(paths, (std::set<std::string>{
                       "Demo.zip/Demo.app/Contents/MacOS/Demo",
                       "Demo.zip/Demo.app/Contents/Frameworks/Kit.framework/Versions/A/Kit",
                       "Demo.zip/Demo.app/Contents/Frameworks/libextra.dylib",
                       "Demo.zip/Demo.app/Contents/Helpers/tool",
                       "Demo.zip/Demo.app/Contents/Library/LoginItems/Helper.app/Contents/MacOS/"
                       "Helper"}));
  // The record is named "2/" and the code directory hash, as on a Mac.
  const auto staple = xcrun({"stapler", "staple", app.string()});
  EXPECT_EQ(staple.status, 65);
  EXPECT_THAT(staple.standardOutput,
              MatchesRegex("Processing: .*\nCloudKit query for Demo.app \\(2/[0-9a-f]{40}\\) "
                           "failed due to \"Record not found\".\nCould not find base64 encoded "
                           "ticket in response for 2/[0-9a-f]{40}\nThe staple and validate action "
                           "failed! Error 65.\n"));
}

TEST_F(NotarizationFlowTest, MissingRuntimeTimestampAndDebuggingAreEachReported) {
  const auto app = makeApp("Demo");
  writeFile(work / "debug.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
            "<key>com.apple.security.get-task-allow</key><true/></dict></plist>");
  ASSERT_EQ(run("codesign", {"--force", "--sign", developerID, "--entitlements",
                             (work / "debug.plist").string(), app.string()})
                .status,
            0);
  const auto submitted = submit(zipOf(app));
  EXPECT_THAT(submitted.standardOutput, HasSubstr("  status: Invalid\n"));
  const auto log =
      nlohmann::json::parse(xcrun({"notarytool", "log", submissionID(submitted.standardOutput),
                                   "--keychain-profile", "release"})
                                .standardOutput);
  std::set<std::string> messages;
  for (const auto& issue : log["issues"])
    messages.insert(issue["message"].get<std::string>());
  EXPECT_EQ(messages,
            (std::set<std::string>{
                "The signature does not include a secure timestamp.",
                "The executable does not have the hardened runtime enabled.",
                "The executable requests the com.apple.security.get-task-allow entitlement."}));
}

TEST_F(NotarizationFlowTest, VerdictKnobAndOfflineUseTheRealMessages) {
  const auto app = makeApp("Demo");
  signForRelease(app);
  const auto zip = zipOf(app);
  EXPECT_THAT(submit(zip, {{"MACSIM_NOTARY_VERDICT", "Invalid"}}).standardOutput,
              HasSubstr("  status: Invalid\n"));

  const auto offline = submit(zip, {{"MACSIM_OFFLINE", "1"}});
  EXPECT_EQ(offline.status, 1);
  EXPECT_THAT(offline.standardError, HasSubstr("The Internet connection appears to be offline."));

  ASSERT_THAT(submit(zip).standardOutput, HasSubstr("  status: Accepted\n"));
  const auto staple = xcrun({"stapler", "staple", app.string()}, {{"MACSIM_OFFLINE", "1"}});
  EXPECT_NE(staple.status, 0);
  EXPECT_THAT(staple.standardOutput, HasSubstr("The Internet connection appears to be offline."));
  EXPECT_THAT(staple.standardOutput, HasSubstr("The staple and validate action failed!"));
  // Offline, only a stapled ticket counts.
  EXPECT_EQ(
      run("spctl", {"-a", "-vv", "--type", "execute", app.string()}, {{"MACSIM_OFFLINE", "1"}})
          .status,
      3);
}

TEST_F(NotarizationFlowTest, TamperingAfterNotarizationIsRejected) {
  const auto app = makeApp("Demo");
  signForRelease(app);
  ASSERT_THAT(submit(zipOf(app)).standardOutput, HasSubstr("  status: Accepted\n"));
  ASSERT_EQ(xcrun({"stapler", "staple", app.string()}).status, 0);
  writeFile(app / "Contents/Resources/readme.txt", "evil\n");
  const auto assessed = run("spctl", {"-a", "-vv", "--type", "execute", app.string()});
  EXPECT_EQ(assessed.status, 3);
  EXPECT_EQ(assessed.standardError, app.string() + ": a sealed resource is missing or invalid\n");
  // Re-signing gives a new cdhash that the old ticket does not cover.
  signForRelease(app);
  EXPECT_EQ(xcrun({"stapler", "validate", app.string()}).status, 65);
}

TEST_F(NotarizationFlowTest, CredentialsAreChecked) {
  const auto history =
      xcrun({"notarytool", "history", "--keychain-profile", "release", "--output-format", "json"});
  EXPECT_EQ(history.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(history.standardOutput)["history"].is_array());

  const auto missing = xcrun({"notarytool", "history", "--keychain-profile", "nobody"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.standardError, "Error: No Keychain password item found for profile: nobody\n");

  const auto noKey = xcrun(
      {"notarytool", "history", "--key", (work / "absent.p8").string(), "--key-id", "ABC123"});
  EXPECT_NE(noKey.status, 0);
  EXPECT_THAT(noKey.standardError, HasSubstr("absent.p8"));

  EXPECT_EQ(xcrun({"notarytool", "log", "00000000-0000-0000-0000-000000000000",
                   "--keychain-profile", "release"})
                .status,
            1);
  EXPECT_EQ(xcrun({"notarytool", "submit"}).status, 64);
}

TEST_F(NotarizationFlowTest, StoreCredentialsPromptsForWhatIsMissing) {
  const auto stored =
      xcrun({"notarytool", "store-credentials", "ci", "--apple-id", "dev@example.com"});
  // No terminal input: the prompt for the password finds nothing.
  EXPECT_NE(stored.status, 0);
  EXPECT_THAT(stored.standardOutput, HasSubstr("App-specific password for dev@example.com: "));

  const auto answered = run("xcrun", {"notarytool", "store-credentials", "ci"}, {},
                            "dev@example.com\nabcd-efgh\nA1B2C3D4E5\n");
  EXPECT_EQ(answered.status, 0) << answered.standardError;
  EXPECT_THAT(answered.standardOutput, HasSubstr("Developer Apple ID: "));
  EXPECT_THAT(answered.standardOutput, HasSubstr("Developer Team ID: "));
  EXPECT_THAT(answered.standardOutput,
              HasSubstr("To use them, specify `--keychain-profile \"ci\"`"));
  EXPECT_EQ(xcrun({"notarytool", "history", "--keychain-profile", "ci"}).status, 0);
}

TEST_F(NotarizationFlowTest, XcrunFindsDeveloperToolsAndRefusesOthers) {
  const auto found = xcrun({"--find", "notarytool"});
  EXPECT_EQ(found.status, 0);
  const fs::path path(found.standardOutput.substr(0, found.standardOutput.size() - 1));
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(xcrun({"--find", "stapler"}).status, 0);
  const auto unknown = xcrun({"--find", "frobnicate"});
  EXPECT_EQ(unknown.status, 72);
  EXPECT_EQ(unknown.standardError,
            "xcrun: error: unable to find utility \"frobnicate\", not a developer "
            "tool or in PATH\n");
}

} // namespace macsim::testing

namespace macsim::testing {

TEST_F(NotarizationFlowTest, SubmissionInfoHistoryAndLogFileUseTheTextFormats) {
  const auto app = makeApp("Demo");
  signForRelease(app);
  const auto zip = zipOf(app);
  const auto queued =
      xcrun({"notarytool", "submit", zip.string(), "--keychain-profile", "release"});
  ASSERT_EQ(queued.status, 0);
  EXPECT_THAT(queued.standardOutput, ::testing::EndsWith("  path: " + zip.string() + "\n"));
  const std::string id = submissionID(queued.standardOutput);

  const auto info = xcrun({"notarytool", "info", id, "--keychain-profile", "release"});
  EXPECT_THAT(info.standardOutput,
              HasSubstr("Successfully received submission info\n  createdDate: "));
  EXPECT_THAT(info.standardOutput,
              HasSubstr("\n  id: " + id + "\n  name: Demo.zip\n  status: Accepted\n"));
  const auto history = xcrun({"notarytool", "history", "--keychain-profile", "release"});
  EXPECT_THAT(history.standardOutput,
              HasSubstr("Successfully received submission history.\n  ----"));
  EXPECT_THAT(history.standardOutput, HasSubstr("  id: " + id + "\n"));

  const fs::path logFile = work / "log.json";
  const auto saved =
      xcrun({"notarytool", "log", id, "--keychain-profile", "release", logFile.string()});
  EXPECT_THAT(saved.standardOutput,
              HasSubstr("Successfully downloaded submission log\n  id: " + id));
  EXPECT_EQ(nlohmann::json::parse(readFile(logFile))["jobId"], id);
}

// Apple takes its time (MACSIM_NOTARY_PROCESSING): until the verdict is out the submission is
// "In Progress", its log is not there and no ticket exists. `--wait` off a terminal runs its
// updates together on one line. A hung wait and failing status queries come on demand.
TEST_F(NotarizationFlowTest, ProcessingTimeSlowNetworkAndAHungWait) {
  const auto app = makeApp("Demo");
  signForRelease(app);
  const auto zip = zipOf(app);
  const std::vector<std::string> profile{"--keychain-profile", "release"};
  const auto notarytool = [&](std::vector<std::string> arguments,
                              const std::map<std::string, std::string>& env = {}) {
    arguments.insert(arguments.begin(), "notarytool");
    arguments.insert(arguments.end(), profile.begin(), profile.end());
    return xcrun(arguments, env);
  };

  const auto uploaded = notarytool({"submit", zip.string(), "--output-format", "json"},
                                   {{"MACSIM_NOTARY_PROCESSING", "3"}});
  ASSERT_EQ(uploaded.status, 0) << uploaded.standardError;
  const auto answer = nlohmann::json::parse(uploaded.standardOutput);
  const std::string id = answer["id"];
  EXPECT_EQ(answer,
            nlohmann::json(
                {{"id", id}, {"message", "Successfully uploaded file"}, {"path", zip.string()}}));

  auto info = notarytool({"info", id, "--output-format", "json"});
  ASSERT_EQ(info.status, 0) << info.standardError;
  EXPECT_EQ(nlohmann::json::parse(info.standardOutput)["status"], "In Progress");
  EXPECT_NE(notarytool({"log", id}).status, 0);
  EXPECT_EQ(xcrun({"stapler", "staple", app.string()}).status, 65);

  // Two queries lose the network, the third gets through.
  const std::map<std::string, std::string> flaky{{"MACSIM_NOTARY_INFO_FAILS", "2"}};
  for (int failing = 0; failing < 2; ++failing) {
    info = notarytool({"info", id, "--output-format", "json"}, flaky);
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.standardError, "Error: Error Domain=NSURLErrorDomain Code=-1005 \"The network "
                                  "connection was lost.\"\n");
  }
  EXPECT_EQ(notarytool({"info", id, "--output-format", "json"}, flaky).status, 0);

  // Waiting without a terminal: the updates on one line, then the verdict's own lines.
  const auto waited = notarytool({"wait", id});
  EXPECT_EQ(waited.status, 0);
  EXPECT_THAT(waited.standardOutput,
              ::testing::StartsWith("Current status: In Progress...Current status: "));
  EXPECT_THAT(waited.standardOutput,
              ::testing::EndsWith("...Current status: Accepted.....Processing complete\n  id: " +
                                  id + "\n  status: Accepted\n"));
  info = notarytool({"info", id, "--output-format", "json"});
  EXPECT_EQ(nlohmann::json::parse(info.standardOutput)["status"], "Accepted");
  EXPECT_EQ(xcrun({"stapler", "staple", app.string()}).status, 0);

  // The verdict is there, yet a hung wait never returns (stopped here after a second).
  bosun::testing::RunOptions hung;
  hung.executable = "/usr/bin/timeout";
  hung.arguments = {"1", (root / "usr/bin/xcrun").string(), "notarytool", "wait", id};
  hung.arguments.insert(hung.arguments.end(), profile.begin(), profile.end());
  hung.baseEnvironment = bosun::testing::scrubbedEnvironment(base);
  hung.environment = {{"MACSIM_NOTARY_WAIT_HANGS", "1"}};
  EXPECT_EQ(bosun::testing::runProgram(hung).status, 124);
}

TEST_F(NotarizationFlowTest, DevelopmentSignedAndUnsignedCodeIsRejected) {
  addIdentity("Apple Development: dev@example.com (F6G7H8J9K0)");
  const auto app = makeApp("Demo");
  signForRelease(app, false, "Apple Development");
  const auto assessed = run("spctl", {"-a", "-vv", "--type", "execute", app.string()});
  EXPECT_EQ(assessed.status, 3);
  EXPECT_EQ(assessed.standardError, app.string() +
                                        ": rejected\norigin=Apple Development: dev@example.com "
                                        "(F6G7H8J9K0)\n");
  const auto plain = makeApp("Plain");
  EXPECT_EQ(run("spctl", {"-a", "-vv", "--type", "execute", plain.string()}).standardError,
            plain.string() + ": rejected\nsource=no usable signature\n");
  // A library is no app, whatever its signature.
  ASSERT_EQ(macsim({"machO", "--type", "dylib", (work / "lib.dylib").string()}).status, 0);
  ASSERT_EQ(run("codesign", {"--sign", developerID, (work / "lib.dylib").string()}).status, 0);
  EXPECT_THAT(
      run("spctl", {"-a", "-v", "--type", "execute", (work / "lib.dylib").string()}).standardError,
      HasSubstr(": rejected (the code is valid but does not seem to be an app)\n"));
}

TEST_F(NotarizationFlowTest, StaplerAndSpctlUsageErrors) {
  EXPECT_EQ(xcrun({"stapler"}).status, 64);
  EXPECT_EQ(xcrun({"stapler", "frobnicate", "x"}).status, 64);
  const auto missing = xcrun({"stapler", "validate", (work / "absent.dmg").string()});
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(run("spctl", {"-a", "--type", "sideways", (work).string()}).status, 2);
  EXPECT_EQ(run("spctl", {"-a", "-v", (work / "absent.app").string()}).status, 1);
}

} // namespace macsim::testing

namespace macsim::testing {

TEST_F(NotarizationFlowTest, KeyFilesMustHoldAPrivateKeyStructure) {
  auto history = [&](const fs::path& key) {
    return xcrun({"notarytool", "history", "--key", key.string(), "--key-id", "ABC123"}).status;
  };
  // PKCS #8: SEQUENCE { INTEGER 0, SEQUENCE { OID 1.2.840.10045.2.1 }, OCTET STRING { 01 } },
  // DER 30 11 02 01 00 30 09 06 07 2A 86 48 CE 3D 02 01 04 01 01 (hand-assembled).
  writeFile(
      work / "pkcs8.p8",
      "-----BEGIN PRIVATE KEY-----\nMBECAQAwCQYHKoZIzj0CAQQBAQ==\n-----END PRIVATE KEY-----\n");
  EXPECT_EQ(history(work / "pkcs8.p8"), 0);
  // SEC 1: SEQUENCE { INTEGER 1, OCTET STRING { 01 } } = 30 06 02 01 01 04 01 01.
  writeFile(work / "sec1.pem", "-----BEGIN EC PRIVATE KEY-----\nMAYCAQEEAQE=\n-----END EC PRIVATE "
                               "KEY-----\n");
  EXPECT_EQ(history(work / "sec1.pem"), 0);
  // A certificate, a truncated structure and text after the padding are refused.
  writeFile(
      work / "cert.pem",
      "-----BEGIN CERTIFICATE-----\nMBECAQAwCQYHKoZIzj0CAQQBAQ==\n-----END CERTIFICATE-----\n");
  EXPECT_NE(history(work / "cert.pem"), 0);
  writeFile(work / "short.p8",
            "-----BEGIN PRIVATE KEY-----\nMBECAQAwCQYHKoZIzj0CAQ==\n-----END PRIVATE KEY-----\n");
  EXPECT_NE(history(work / "short.p8"), 0);
  writeFile(work / "padded.p8", "-----BEGIN PRIVATE KEY-----\nMBECAQAwCQYHKoZIzj0CAQQBAQ==AA\n"
                                "-----END PRIVATE KEY-----\n");
  EXPECT_NE(history(work / "padded.p8"), 0);
  EXPECT_EQ(xcrun({"notarytool", "history", "--key", (work / "pkcs8.p8").string()}).status, 64);
}

TEST_F(NotarizationFlowTest, AppleIDCredentialsAndAPIKeyProfiles) {
  EXPECT_EQ(xcrun({"notarytool", "history", "--apple-id", "dev@example.com", "--team-id",
                   "A1B2C3D4E5", "--password", "abcd-efgh-ijkl-mnop"})
                .status,
            0);
  EXPECT_EQ(xcrun({"notarytool", "history", "--apple-id", "dev@example.com"}).status, 64);
  EXPECT_EQ(xcrun({"notarytool", "history"}).status, 64);
  writeFile(
      work / "key.p8",
      "-----BEGIN PRIVATE KEY-----\nMBECAQAwCQYHKoZIzj0CAQQBAQ==\n-----END PRIVATE KEY-----\n");
  const auto stored =
      xcrun({"notarytool", "store-credentials", "api", "--key", (work / "key.p8").string(),
             "--key-id", "ABC123", "--issuer", "69a6de70-0000-0000-0000-000000000000"});
  EXPECT_EQ(stored.status, 0) << stored.standardError;
  EXPECT_EQ(xcrun({"notarytool", "history", "--keychain-profile", "api"}).status, 0);
  const auto offline = run("xcrun", {"notarytool", "store-credentials", "late"},
                           {{"MACSIM_OFFLINE", "1"}}, "dev@example.com\nsecret\nA1B2C3D4E5\n");
  EXPECT_NE(offline.status, 0);
  EXPECT_EQ(xcrun({"notarytool", "history", "--keychain-profile", "late"}).status, 1);
}

} // namespace macsim::testing
