// The flags through which the program's threads meet. Each is one atomic 32-bit integer with one
// writer at a time, polled by the other side; there are no locks between these threads.
#pragma once

#include <atomic>
#include <cstdint>

// Shell
extern std::atomic<int32_t> g_nLanguage;              // 0 English, 1 Polish, 2 French, 3 Italian
extern std::atomic<int32_t> g_nExternFileOpen;        // file hand-over: 0 idle, 1 arrived, 2, 3
extern std::atomic<int32_t> g_nShowMaximalizeWindow;  // bring to front: 0 idle, 1 arrived, 2, 3
extern std::atomic<int32_t> g_nAppExit;               // 1 once the program is closing
extern std::atomic<int32_t> g_nDBCopy;                // 1: stores make their weekly backups
extern std::atomic<int32_t> g_nLogins;                // 1: login required
extern std::atomic<int32_t> g_nUserType;              // 1: administrator logged in

// Recorder link and recording
extern std::atomic<int32_t> g_nGetExamState;    // link state (connection cycle codes)
extern std::atomic<int32_t> g_nShowOnline;      // 1 while the online view is open
extern std::atomic<int32_t> g_nSaveEcg;         // recording state 0, 8, 1, 2, 3, 4
extern std::atomic<int32_t> g_nBreakSave;       // 1: too many frames lost
extern std::atomic<int32_t> g_nChangeFilters;   // filter hand-shake with the recorder
extern std::atomic<int32_t> g_bShowInop;        // electrode-off display
extern std::atomic<int32_t> g_nCOMBusy;         // 1 while the communication thread runs
extern std::atomic<int32_t> g_nOpenComPort;     // 1 while the link is open
extern std::atomic<int32_t> g_nTestConn;        // connection test request
extern std::atomic<int32_t> g_nTestConnResult;  // 0 pending, 1 answered, -1 failed
extern std::atomic<int32_t> g_nResetConn;       // 1: settings changed, rebuild the link
extern std::atomic<int32_t> g_nCurrPatientID;   // the running recording's patient
extern std::atomic<int32_t> g_nCurrExamID;      // the running recording's examination
extern std::atomic<int32_t> g_nCurrStoreType;   // store kind of the running recording
