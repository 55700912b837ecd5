/*
 * Holds the one definition of each flag, all starting at 0, which means English, no login
 * required, the online view closed and no exit under way.
 */
#include "records/shared_flags.h"

std::atomic<int32_t> g_nLanguage{0};
std::atomic<int32_t> g_nExternFileOpen{0};
std::atomic<int32_t> g_nShowMaximalizeWindow{0};
std::atomic<int32_t> g_nAppExit{0};
std::atomic<int32_t> g_nDBCopy{0};
std::atomic<int32_t> g_nLogins{0};
std::atomic<int32_t> g_nUserType{0};

std::atomic<int32_t> g_nShowOnline{0};
std::atomic<int32_t> g_nSaveEcg{0};
std::atomic<int32_t> g_nCurrPatientID{0};
std::atomic<int32_t> g_nCurrExamID{0};
std::atomic<int32_t> g_nCurrStoreType{0};
