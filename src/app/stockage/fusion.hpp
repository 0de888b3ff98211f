// Merging a session's table into its data file as another session may have
// left it: which row of the merged table comes from which version, and the
// snapshot of what the session loaded that the merge starts from.
//
// Three versions of one table meet at a save: what this session loaded (the
// base), this session's table now, and the file as it is now, re-read under
// the save's lock. Records are matched by their key, and where a key appears
// several times, by its rank among the records with that key:
//   - the session's table is the loaded rows it kept, in their order,
//     followed by the rows it added (rows are only ever appended, and a
//     deletion moves the later rows up);
//   - a row of the file now is the loaded row of the same key and rank, or
//     one that another session added.
// The merged table is the file's rows in the file's order, less those this
// session deleted, then the rows this session added; an added row whose key
// another session added meanwhile takes that row's place instead. A loaded
// row that the session kept but that is no longer in the file was deleted by
// another session: it stays deleted, and is reported as an abandon.
//
// It works on keys alone and knows nothing of files: the table module
// (table.hpp) hands it the three versions' keys.
//
// When the file is as the session loaded it, the merged table is the
// session's table, row for row. A session with no snapshot of the file
// loaded nothing of it: every row of its table is one it added.
#pragma once

// How many rows a table file's version holds at most: the capacity of the
// session's tables (TAILLE_MAX).
inline constexpr int CAPACITE_TABLE = 100;

// The keys of one version of a table; a negative count is an empty table.
struct Cles {
  const int* cle;
  int nb;
};

// Where one row of the merged table comes from; -1 where a version has none.
struct Provenance {
  int fichier = -1;  // its row in the file now
  int base = -1;     // its row in what the session loaded
  int session = -1;  // its row in the session's table
};

// A merged table holds the file's rows and the session's added rows: at most
// twice a table's capacity, and written whole.
inline constexpr int TAILLE_FUSION = 2 * CAPACITE_TABLE;

struct Fusion {
  int nbLignes = 0;
  Provenance lignes[TAILLE_FUSION];
  // Rows the session kept whose record another session deleted: `base` and
  // `session` set, `fichier` -1.
  int nbAbandons = 0;
  Provenance abandons[CAPACITE_TABLE];
};

// Each version holds at most CAPACITE_TABLE rows.
void fusionner(Cles base, Cles session, Cles fichier, Fusion& fusion);

// Where the record at row `ligneSession` of the session's table is in the
// other two versions: its `fichier` is -1 when another session deleted it
// (an abandon) or when the session added it and the file has none of its
// key; all three are -1 when the merge has no such row.
Provenance provenanceDe(const Fusion& fusion, int ligneSession);

// The value of one field in a merged row that all three versions hold: the
// session's when it changed it, else the file's.
template <class T>
T champFusionne(T fichier, T base, T session) {
  return session != base ? session : fichier;
}

// Whether that merge gives the field this session's value over another
// value that another session wrote since this session loaded it.
template <class T>
bool champRemplace(T fichier, T base, T session) {
  return session != base && fichier != base && session != fichier;
}

// A balance that several sessions move: the file's balance plus this
// session's net change, computed in double precision from the exact values.
float soldeFusionne(float fichier, float base, float session);

/* ==== What a save met ==== */

// A record where this session's changes met another session's, as a save
// reports it.
enum class Conflit {
  aucun,
  // This session's value replaced a field that another session changed
  // since this session loaded it, or its new record took the place of one
  // of the same key that another session added meanwhile.
  remplacee,
  // Another session deleted the record, which this session changed: the
  // deletion stands and this session's change is dropped.
  supprimee,
  // This session's change would have left the record invalid (a balance
  // below 0.00): the file's value stays.
  refusee,
  // Noted beside `supprimee` for a customer whose kitty this session had
  // changed: that change is lost with the record.
  cagnottePerdue,
};

// The records one save reported, each with its key, in the file's order.
struct Signalements {
  static constexpr int kCapacite = TAILLE_FUSION + 2 * CAPACITE_TABLE;
  int nb = 0;
  Conflit quoi[kCapacite];
  int cle[kCapacite];
  void noter(Conflit r, int c) {
    if (nb == kCapacite) return;
    quoi[nb] = r;
    cle[nb++] = c;
  }
  bool contient(Conflit r, int c) const {
    for (int k = 0; k < nb; ++k)
      if (quoi[k] == r && cle[k] == c) return true;
    return false;
  }
};
