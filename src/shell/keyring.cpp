/*
 * Keeps a password key in the desktop keyring and gives the model a load and a store function for
 * it. Both ask KeyringReachable first, which probes the session bus once and remembers the answer,
 * then pass a QtKeychain job to Run, which turns the asynchronous job into a blocking call.
 * Failure comes back as nullopt or false.
 */
#include "shell/keyring.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "core/host.h"
#include "model/protect.h"

namespace merivo {

namespace {

constexpr int kKeyringTimeoutMs = 3000;
const char* const kService = "Tarquel";
const char* const kKeyName = "password-key";

// Waits for a keychain job, never longer than the deadline, with user input
// held back.
bool Run(QKeychain::Job& job) {
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // At the deadline the loop quits with done still false, so a late job counts as failed.
    QTimer::singleShot(kKeyringTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(); quit() before exec() has no effect, so entering the loop
    // then would wait out the full 3000 ms.
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done && job.error() == QKeychain::NoError;
}

std::optional<std::string> LoadKey() {
    if (!KeyringReachable()) return std::nullopt;
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    // The job lives on the stack, so QtKeychain must not delete it after it finishes.
    job.setAutoDelete(false);
    job.setKey(QString::fromLatin1(kKeyName));
    if (!Run(job)) return std::nullopt;
    const QByteArray data = job.binaryData();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

bool StoreKey(const std::string& key) {
    if (!KeyringReachable()) return false;
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setAutoDelete(false);
    job.setKey(QString::fromLatin1(kKeyName));
    job.setBinaryData(QByteArray(key.data(), static_cast<qsizetype>(key.size())));
    return Run(job);
}

}  // namespace

bool KeyringReachable() {
    static std::optional<bool> known;
    if (known) return *known;
    // Stored before the checks, so an early return is remembered too: a bus that appears later in
    // the run goes unnoticed.
    known = false;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QStringList names = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5")};
    // An activatable service counts although it isn't running, since D-Bus starts it on demand.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    for (const QString& n : names)
        if (bus.interface()->isServiceRegistered(n).value() || activatable.contains(n)) known = true;
    return *known;
}

void InstallKeyringKeyProvider() {
    // Static because only its address is handed on.
    static const KeyProvider provider{LoadKey, StoreKey};
    SetKeyProvider(&provider);
}

}  // namespace merivo
