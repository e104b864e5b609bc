#pragma once
// The desk's session (common/basDB.h) reaching the benchmark's database
// through a delaying relay (DelayProxy.h), as a desk in another room does.
//
//   std::unique_ptr<benchstats::DelayProxy> line = benchstats::connectThroughRelay(db, 20000);
//   if (!line) ... // g_strErrText says why
//   benchstats::connectDesk(db, addedMicros, &line);   // directly when 0

#include "bench/DelayProxy.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "tests/support/TestDatabase.h"

#include <cstdio>
#include <memory>

namespace benchstats {

// The desk connected to `db` through a relay adding `addedMicros` a round
// trip, each way limited to `bytesPerSecond` (0: not); nullptr when the
// connect failed.
inline std::unique_ptr<DelayProxy> connectThroughRelay(testsupport::TestDatabase& db, int addedMicros,
                                                       qint64 bytesPerSecond = 0) {
    g_strDBName = db.conninfo();
    std::unique_ptr<DelayProxy> line = DelayProxy::infront(&g_strDBName, addedMicros, bytesPerSecond);
    g_strDBUser.clear();
    g_strDBPwd.clear();
    if (LIB_DB_Connect() != 0) return nullptr;
    return line;
}

// The desk connected to `db`, directly (`addedMicros` 0) or through a relay
// adding that much a round trip, kept in `line`, which it says; 0: connected.
inline int connectDesk(testsupport::TestDatabase& db, int addedMicros, std::unique_ptr<DelayProxy>* line) {
    if (addedMicros <= 0) return db.connectCommon();
    *line = connectThroughRelay(db, addedMicros);
    std::printf("through a relay adding %d µs per round trip\n", addedMicros);
    return *line ? 0 : -1;
}

} // namespace benchstats
