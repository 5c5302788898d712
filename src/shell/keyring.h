#pragma once
// The password key in the desktop keyring (QtKeychain), with the key file of
// the model as the fallback. Without a session bus or a keyring service on
// it, the fallback is taken at once.
namespace merivo {

// Installs the keyring-backed key provider for the rest of the run.
void InstallKeyringKeyProvider();
// True when a keyring service can be reached on the session bus.
bool KeyringReachable();

}  // namespace merivo
