#pragma once

// The statements a PostgreSQL session has prepared. The server parses and plans an unnamed
// statement each time it runs, which costs a station more than the allocation's own work; a
// statement run a second time is therefore prepared under a name, once per session.
//
// A statement's name is made of its text and parameter types, so a name means the same
// statement on every server session: a transaction pooler (PgBouncer) that hands this client a
// session another client prepared it in runs the very statement asked for. A pooler may also
// hand it a session that does not hold it; the server then refuses it before running it, and
// the connection runs unnamed statements from then on.

#include <string>
#include <unordered_map>
#include <vector>

namespace production::sql {

class PreparedStatements {
  public:
    enum class Use {
        Unnamed,   // first seen, or preparing stopped
        Prepare,   // seen before: prepare it now, then run it by name
        Prepared,  // this session holds it
    };

    static std::string NameOf(const std::string& sql, const std::vector<unsigned>& types);

    // How to run the statement of this name now; counts the sighting.
    Use Next(const std::string& name);
    void Made(const std::string& name);
    // The server did not hold a statement it was asked to run by name.
    void Stop();
    // A new session holds none.
    void Forget();

  private:
    std::unordered_map<std::string, bool> seen;  // name: prepared in this session
    bool stopped = false;
};

}  // namespace production::sql
