// telemetry_backend: the local test backend, run by hand to watch what a game session sends.
//
//   telemetry_backend --settings my-settings.json --generate-cert /tmp/kb-certs --records /tmp/records.jsonl
//   knotless --settings my-settings.json          (BaseUrl https://127.0.0.1:8443, CaFile
//   /tmp/kb-certs/ca.pem) curl --cacert /tmp/kb-certs/ca.pem -d 500 https://127.0.0.1:8443/control/fault
//   (then -d none)
//
// Every accepted record is printed as one JSON line and appended to the records file.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>

#include "TelemetryBackend.h"
#include "TestCertificates.h"
#include "platform/files/DataFiles.h"
#include "platform/json/ContentReader.h"

namespace {

// Leaves `text` untouched when the file cannot be read.
bool ReadText(const std::string& path, std::string* text) {
    platform::FileRead read = platform::ReadFile(path);
    if (!read.Ok()) return false;
    *text = std::move(read.text);
    return true;
}

}  // namespace

// Exit codes: 2 for an unknown fault, unusable settings, missing credentials or an unreadable
// response file; 1 when certificates cannot be made or the server cannot start; 0 after a stop
// signal.
int main(int argc, char** argv) {
    CLI::App app{"Local telemetry backend for Knotless"};
    tools::BackendOptions options;
    options.port = 8443;
    options.printRecords = true;
    std::string settingsFile, openResponseFile, recordFile, generateFolder, certificate, key, fault = "none";
    bool quiet = false;
    // Options are bound by reference and filled in during parsing, so an option left out keeps the
    // value set above, such as port 8443.
    app.add_option("--host", options.host, "address to listen on (keep it a loopback one)");
    app.add_option("--port", options.port, "port; 0 picks a free one");
    app.add_option("--settings", settingsFile,
                   "a settings file whose TamarindSettings give GameID and GameSecret");
    app.add_option("--game-id", options.gameId, "GameID the requests must carry");
    app.add_option("--game-secret", options.gameSecret, "secret the signatures are made with");
    app.add_option("--cert", certificate, "server certificate (PEM)");
    app.add_option("--key", key, "server private key (PEM)");
    app.add_option("--generate-cert", generateFolder,
                   "make a test authority and server certificate in this folder and serve HTTPS with them");
    app.add_option("--open-response", openResponseFile, "JSON file holding the OpenResponse for /v2/open");
    app.add_option("--records", recordFile, "append every accepted record to this file as a JSON line");
    app.add_option("--fault", fault,
                   "none, 500, garbage, slow or drop; POST /control/fault changes it later");
    app.add_option("--slow-seconds", options.slowSeconds, "how long the slow fault holds each answer");
    app.add_flag("--quiet", quiet, "do not print the records");
    // This macro returns from main itself on a bad argument or --help, so nothing below runs in
    // those cases.
    CLI11_PARSE(app, argc, argv);

    options.printRecords = !quiet;
    options.recordFile = recordFile;
    if (!tools::ParseFault(fault, &options.fault)) {
        std::cerr << "unknown fault \"" << fault << "\"\n";
        return 2;
    }
    if (!settingsFile.empty()) {
        platform::ContentReader reader;
        if (reader.Load(settingsFile)) {
            const platform::ContentNode t = reader.Root()["TamarindSettings"].Required();
            std::string gameId, gameSecret;
            t.Read("GameID", gameId);
            t.Read("GameSecret", gameSecret);
            // The file only fills gaps, so the command line wins: with --game-id A and a file
            // holding GameID B and GameSecret S, the backend uses A and S.
            if (options.gameId.empty()) options.gameId = gameId;
            if (options.gameSecret.empty()) options.gameSecret = gameSecret;
        }
        // Stands outside the Load branch so that it runs whether or not loading succeeded. A
        // settings file with an error stops the program even if both values were given as options.
        if (!reader.Ok()) {
            std::cerr << reader.Error() << "\n";
            return 2;
        }
    }
    // Checked after the merge, since either value may come from either source.
    if (options.gameId.empty() || options.gameSecret.empty()) {
        std::cerr << "GameID and GameSecret are needed (--settings FILE, or --game-id and --game-secret)\n";
        return 2;
    }
    if (!openResponseFile.empty() && !ReadText(openResponseFile, &options.openResponseJson)) {
        std::cerr << "cannot read " << openResponseFile << "\n";
        return 2;
    }
    // Generated files replace whatever --cert and --key named. This has to happen before the paths
    // are copied into the options below.
    if (!generateFolder.empty()) {
        tools::CertificateFiles files;
        std::string error;
        if (!tools::GenerateTestCertificates(generateFolder, "telemetry backend", &files, &error)) {
            std::cerr << error << "\n";
            return 1;
        }
        certificate = files.certificate.string();
        key = files.privateKey.string();
        // Printed as an absolute path because the game may run from another working directory,
        // where a relative one would not resolve.
        std::cout << "CA file for the game's settings: "
                  << std::filesystem::absolute(files.authority).string() << std::endl;
    }
    options.certificate = certificate;
    options.privateKey = key;

    // The signals are taken by sigwait below, so they are blocked before the server's threads inherit the
    // mask.
    sigset_t stopSignals;
    // A sigset_t has no defined content until it is emptied. The same set is used for blocking and
    // for sigwait, which needs its signals blocked beforehand; a signal added to one must be in
    // the other.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The constructor takes the options by value, so they must be complete here; later changes to
    // `options` do not reach the backend.
    tools::TelemetryBackend backend(options);
    std::string error;
    if (!backend.Start(&error)) {
        std::cerr << error << "\n";
        return 1;
    }
    // The address is asked for only after Start, because with --port 0 the real port is not known
    // until the server has bound one. The fault shown is the starting one.
    std::cout << "listening on " << backend.BaseUrl() << " (fault: " << tools::FaultName(options.fault) << ")"
              << std::endl;
    int signal = 0;
    // Holds the main thread until SIGINT or SIGTERM arrives, while the server's threads do the
    // work. A signal sent during startup stays pending, so this returns at once instead of losing
    // it. As the signal is consumed here rather than ending the process, Stop still runs and the
    // exit code is 0.
    sigwait(&stopSignals, &signal);
    backend.Stop();
    return 0;
}
