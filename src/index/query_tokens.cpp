/*
 * Borrows the FTS5 engine's unicode61 tokenizer from the connection, so query texts are split the
 * way the full-text index splits them. Term counts are read through an fts5vocab table. tokens_of
 * creates one tokenizer instance, owned by a unique_ptr whose deleter is the tokenizer's own
 * xDelete. Each token is appended to the vector that is passed to the callback as its context.
 * occurrences creates the vocabulary table on first use and then reuses a cached statement.
 */
#include "index/query_tokens.h"

#include <sqlite3.h>

#include <array>
#include <limits>
#include <memory>

#include "index/fts_api.h"

namespace vostrel::index::query_tokens {

Result<std::vector<std::vector<std::string>>> tokens_of(sqlite::Database& db, std::span<const std::string> texts) {
  auto api = fts_api::engine_api(db);
  if (!api) return fail(api.error());
  void* user_data = nullptr;
  fts5_tokenizer tokenizer{};
  // The user_data returned here must be passed back to xCreate.
  if ((*api)->xFindTokenizer(*api, "unicode61", &user_data, &tokenizer) != SQLITE_OK) {
    return fail(VostrelError::index("the full-text engine has no unicode61 tokenizer"));
  }
  std::array<const char*, 2> arguments = {"remove_diacritics", "2"};
  Fts5Tokenizer* instance = nullptr;
  if (tokenizer.xCreate(user_data, arguments.data(), static_cast<int>(arguments.size()), &instance) !=
      SQLITE_OK) {
    return fail(VostrelError::index("cannot create the unicode61 tokenizer"));
  }
  // Frees the instance on every return, including the failure returns inside the loop.
  const std::unique_ptr<Fts5Tokenizer, void (*)(Fts5Tokenizer*)> owned(instance, tokenizer.xDelete);
  std::vector<std::vector<std::string>> tokens(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // xTokenize takes the length as an int, so a longer text cannot be passed.
    if (texts[i].size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      return fail(VostrelError::index("a query text over 2 GiB cannot be tokenized"));
    }
    // FTS5_TOKENIZE_QUERY tokenizes the text as the engine does for a MATCH query, not as document
    // text.
    const int rc = tokenizer.xTokenize(instance, &tokens[i], FTS5_TOKENIZE_QUERY, texts[i].data(),
                                       static_cast<int>(texts[i].size()),
                                       [](void* out, int, const char* token, int bytes, int, int) {
                                         static_cast<std::vector<std::string>*>(out)->emplace_back(
                                             token, static_cast<std::size_t>(bytes));
                                         return SQLITE_OK;
                                       });
    if (rc != SQLITE_OK) {
      return fail(VostrelError::index(std::string("tokenizing a query failed: ") + sqlite3_errstr(rc)));
    }
  }
  return tokens;
}

Result<std::uint64_t> occurrences(sqlite::Database& db, std::string_view token) {
  // A table of the connection's own temporary schema, so that a project
  // opened for reading only can have it too.
  if (Status s = db.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.tasks_fts_terms USING "
                         "fts5vocab(main, tasks_fts, 'row')");
      !s) {
    return fail(s.error());
  }
  auto st = db.cached("SELECT cnt FROM temp.tasks_fts_terms WHERE term = ?1");
  if (!st) return fail(st.error());
  (*st)->bind_text(1, token);
  auto row = (*st)->step();
  if (!row) return fail(row.error());
  if (!*row) return 0;
  const std::int64_t count = (*st)->column_int64(0);
  // In a 'row' fts5vocab table, cnt is the term's total number of occurrences. A negative value
  // becomes 0 before the unsigned cast.
  return static_cast<std::uint64_t>(count < 0 ? 0 : count);
}

}  // namespace vostrel::index::query_tokens
