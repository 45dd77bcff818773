#include "index/bm25.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "index/fts_api.h"
#include "index/fts_matches.h"

namespace vostrel::index::bm25 {

namespace {

// The query-wide values, computed at the first row: as bm25() does, from the
// engine's row count, total size and number of rows holding each phrase.
struct QueryData {
  double avgdl = 0.0;
  std::vector<double> idf;
  std::vector<double> freq;  // per row, reused
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* count) {
  ++*static_cast<sqlite3_int64*>(count);
  return SQLITE_OK;
}

int query_data(const Fts5ExtensionApi* api, Fts5Context* fts, QueryData** out) {
  if (auto* kept = static_cast<QueryData*>(api->xGetAuxdata(fts, 0))) {
    *out = kept;
    return SQLITE_OK;
  }
  auto* data = new (std::nothrow) QueryData;
  if (data == nullptr) return SQLITE_NOMEM;
  sqlite3_int64 rows = 0;
  sqlite3_int64 tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc == SQLITE_OK) data->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  const int phrases = api->xPhraseCount(fts);
  for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
    sqlite3_int64 hits = 0;
    rc = api->xQueryPhrase(fts, i, &hits, count_row);
    // The engine's formula, with its floor for phrases in over half the rows.
    double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
    if (idf <= 0.0) idf = 1e-6;
    data->idf.push_back(idf);
  }
  data->freq.resize(static_cast<std::size_t>(phrases));
  if (rc == SQLITE_OK) {
    rc = api->xSetAuxdata(fts, data, [](void* p) { delete static_cast<QueryData*>(p); });
  } else {
    delete data;
  }
  *out = rc == SQLITE_OK ? data : nullptr;
  return rc;
}

// The sum of the size record's counts, one SQLite varint per column; false
// when the record does not hold exactly `columns` of them.
bool row_tokens(sqlite3_value* record, int columns, std::int64_t& total) {
  const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(record));
  const int size = sqlite3_value_bytes(record);
  int at = 0;
  total = 0;
  for (int column = 0; column < columns; ++column) {
    std::uint32_t count = 0;
    int used = 0;
    unsigned char byte = 0x80;
    while ((byte & 0x80) != 0) {
      if (at >= size || used == 5) return false;
      byte = bytes[at++];
      count = (count << 7) | (byte & 0x7F);
      ++used;
    }
    total += count;
  }
  return at == size;
}

// bm25() of the full-text engine, step for step and in the same arithmetic
// order, so that its values and their ties are the engine's own.
void bm25_sized(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int argc,
                sqlite3_value** argv) {
  constexpr double k1 = 1.2;
  constexpr double b = 0.75;
  if (argc != 1) {
    sqlite3_result_error(ctx, "bm25_sized takes the row's size record", -1);
    return;
  }
  QueryData* data = nullptr;
  int rc = query_data(api, fts, &data);
  // Counted phrase by phrase: the same frequencies as the instance list's,
  // without holding every match of the row at once.
  sqlite::WorkMeter meter(fts_matches::limit_of(api, fts), fts_matches::kMatchesPerTick);
  if (rc == SQLITE_OK) rc = fts_matches::count_per_phrase(api, fts, meter, data->freq);
  // Wide enough that a damaged record cannot overflow it.
  std::int64_t tokens = 0;
  if (rc == SQLITE_OK && !row_tokens(argv[0], api->xColumnCount(fts), tokens)) rc = SQLITE_CORRUPT_VTAB;
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  const double D = static_cast<double>(tokens);
  double score = 0.0;
  for (std::size_t i = 0; i < data->idf.size(); ++i) {
    score +=
        data->idf[i] * ((data->freq[i] * (k1 + 1.0)) / (data->freq[i] + k1 * (1 - b + b * D / data->avgdl)));
  }
  sqlite3_result_double(ctx, -1.0 * score);
}

}  // namespace

Status register_function(sqlite::Database& db) {
  return fts_api::register_function(db, kFunctionName, bm25_sized);
}

}  // namespace vostrel::index::bm25
