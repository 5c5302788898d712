#pragma once
// What the Jet reader program and the program that starts it agree on.
//
//   merivo-jetreader MEMORY_BYTES CPU_SECONDS PARENT_PID FILE
//
// The reader limits itself before it touches FILE, ends when PARENT_PID does,
// and answers on descriptor kJetReaderFd with one record: 'D', a 64-bit size
// and that many bytes of a serialized SQLite database (the copy), or 'E', a
// 64-bit error number, a 64-bit length and the error's description.
namespace merivo::db {

inline constexpr const char* kJetReaderName = "merivo-jetreader";
inline constexpr int kJetReaderFd = 3;
inline constexpr char kJetDataRecord = 'D';
inline constexpr char kJetErrorRecord = 'E';

// Exit codes of the reader besides 0 (copy sent) and 1 (error record sent).
inline constexpr int kJetReaderCrashed = 2;
inline constexpr int kJetReaderCannotWrite = 3;
inline constexpr int kJetReaderUsage = 4;

}  // namespace merivo::db
