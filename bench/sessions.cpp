/*
 * Writes a session's keyboard input while keeping a small model of what the program will hold
 * after each answer, so that a later choice can name a row that exists. ecrireSession picks a
 * writer by genre; each writes its opening answers, then operations - 1 choices from a repeating
 * pattern, then the way out. A choice that the model cannot bear is swapped for its opposite,
 * which keeps the count of choices exact. donnees builds the starting files from the same
 * constants as the models, so the two must change together.
 */
#include "sessions.hpp"

#include <cstdint>
#include <deque>

namespace banc {

namespace {

constexpr int kArticles = 50;
constexpr int kPremiereRef = 101;
constexpr int kClients = 6;

// A small deterministic generator, so that every run replays the same
// session.
class Hasard {
 public:
  // Gives a value from 0 to borne - 1. borne must be positive, since it is the divisor.
  int sous(int borne) {
    etat_ = etat_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short cycles, so they are dropped; the 31 bits
    // left also fit an int.
    return static_cast<int>((etat_ >> 33) % static_cast<std::uint64_t>(borne));
  }

 private:
  std::uint64_t etat_ = 0x2545F4914F6CDD1DULL;
};

// The customer's cart as the program will hold it: one reference per line,
// in the order of the additions.
class Client {
 public:
  Client(std::FILE* sortie) : f_(sortie) {}

  bool ecrire(long operations) {
    // Interface 2, customer 1, a budget far above anything the cart reaches,
    // a vehicle big enough for it: no warning is ever printed.
    std::fputs("2\n1\n1\n100000\n2000\n2000\n", f_);
    // The way out is the last operation: for operations = 3 this loop writes two choices, for 1
    // none.
    for (long i = 0; i + 1 < operations; ++i) operation(i);
    // Way out: the checkout takes 1.00 from the kitty (50.00 to start with).
    std::fputs("9\n1\n1\n", f_);
    // The error flag stays set, so one test covers the earlier writes; text still buffered is only
    // proved written by the caller's fclose.
    return std::ferror(f_) == 0;
  }

 private:
  // A repeating mix; the cart is kept between kBas and kHaut lines.
  enum Op { ajout, recap, liste, retrait, quantite };
  // Three additions and three removals balance. From an empty cart the first round only adds and
  // leaves 6 lines, the second ends at 8, and each later one climbs to 11 and returns to 8.
  static constexpr Op kMotif[] = {ajout, ajout, recap, quantite, ajout, liste, retrait, recap, retrait, retrait};
  static constexpr std::size_t kBas = 8, kHaut = 16;

  void operation(long i) {
    Op op = kMotif[static_cast<std::size_t>(i) % std::size(kMotif)];
    // These swaps also keep the draws below valid: a removal or a change of quantity needs a cart
    // with at least one line.
    if (op == retrait && panier_.size() < kBas) op = ajout;
    if (op == quantite && panier_.empty()) op = ajout;
    if (op == ajout && panier_.size() >= kHaut) op = retrait;
    switch (op) {
      case ajout: {
        const int ref = kPremiereRef + hasard_.sous(kArticles);
        std::fprintf(f_, "3\n%d\n%d\n", ref, 1 + hasard_.sous(5));
        panier_.push_back(ref);
        break;
      }
      case recap: std::fputs("1\n", f_); break;
      case liste: std::fputs("2\n", f_); break;
      case retrait: {
        // The program removes the first line holding the reference.
        const std::size_t k = static_cast<std::size_t>(hasard_.sous(static_cast<int>(panier_.size())));
        const int ref = panier_[k];
        std::fprintf(f_, "4\n%d\n", ref);
        // Drawing a line only chooses a reference. With 105, 110, 105 and k = 2, the first 105
        // goes and 110, 105 remain, as in the program.
        for (auto it = panier_.begin(); it != panier_.end(); ++it)
          if (*it == ref) {
            panier_.erase(it);
            break;
          }
        break;
      }
      case quantite: {
        const int ref = panier_[static_cast<std::size_t>(hasard_.sous(static_cast<int>(panier_.size())))];
        std::fprintf(f_, "5\n%d\n%d\n", ref, 1 + hasard_.sous(5));
        break;
      }
    }
  }

  std::FILE* f_;
  Hasard hasard_;
  std::vector<int> panier_;
};

// The manager's tables as the program will hold them.
class Responsable {
 public:
  Responsable(std::FILE* sortie) : f_(sortie) {
    for (int i = 0; i < kArticles; ++i) refs_.push_back(kPremiereRef + i);
    for (int i = 1; i <= kClients; ++i) clients_.push_back(i);
  }

  bool ecrire(long operations) {
    std::fputs("1\ndemo\n", f_);
    for (long i = 0; i + 1 < operations; ++i) operation(i);
    std::fputs("12\n", f_);
    return std::ferror(f_) == 0;
  }

 private:
  enum Op { articles, unArticle, unClient, clients, ajoutArticle, retraitArticle, ajoutClient, etat, retraitClient };
  // A full round adds two articles and two customers and removes them again, so both queues are
  // empty when it ends.
  static constexpr Op kMotif[] = {articles,      ajoutArticle,   unArticle,     ajoutArticle, retraitArticle,
                                  clients,       ajoutClient,    unClient,      etat,         ajoutClient,
                                  retraitClient, retraitArticle, retraitClient, unArticle};
  // Rows added by the session; the tables never grow past their start by
  // more than a few rows.
  static constexpr std::size_t kMaxAjouts = 4;

  void operation(long i) {
    Op op = kMotif[static_cast<std::size_t>(i) % std::size(kMotif)];
    // A full queue is not empty, so the second test of each pair cannot undo the first.
    if (op == ajoutArticle && articlesAjoutes_.size() >= kMaxAjouts) op = retraitArticle;
    if (op == retraitArticle && articlesAjoutes_.empty()) op = ajoutArticle;
    if (op == ajoutClient && clientsAjoutes_.size() >= kMaxAjouts) op = retraitClient;
    if (op == retraitClient && clientsAjoutes_.empty()) op = ajoutClient;
    switch (op) {
      case articles: std::fputs("1\n", f_); break;
      case clients: std::fputs("4\n", f_); break;
      case unArticle: std::fprintf(f_, "2\n%d\n", refs_[tirer(refs_.size())]); break;
      case unClient: std::fprintf(f_, "3\n%d\n", clients_[tirer(clients_.size())]); break;
      case etat: std::fprintf(f_, "9\n%d\n0\n", clients_[tirer(clients_.size())]); break;
      case ajoutArticle: {
        // Numbers only go up and are not reused after a removal, so a new row cannot clash with an
        // old one.
        const int ref = prochaineRef_++;
        std::fprintf(f_, "5\n%d\n%.2f\n%.2f\n%.2f\n", ref, 0.5 + hasard_.sous(40) * 0.25, 1.0 + hasard_.sous(30) * 0.5,
                     0.99 + hasard_.sous(60));
        refs_.push_back(ref);
        articlesAjoutes_.push_back(ref);
        break;
      }
      case retraitArticle: {
        // The oldest addition leaves first. Starting rows are not removed, so refs_ and clients_
        // never run empty for tirer.
        const int ref = articlesAjoutes_.front();
        articlesAjoutes_.pop_front();
        std::fprintf(f_, "6\n%d\n", ref);
        enlever(refs_, ref);
        break;
      }
      case ajoutClient: {
        const int num = prochainClient_++;
        std::fprintf(f_, "8\n%d\n", num);
        clients_.push_back(num);
        clientsAjoutes_.push_back(num);
        break;
      }
      case retraitClient: {
        const int num = clientsAjoutes_.front();
        clientsAjoutes_.pop_front();
        std::fprintf(f_, "10\n%d\n0\n", num);
        enlever(clients_, num);
        break;
      }
    }
  }

  std::size_t tirer(std::size_t n) { return static_cast<std::size_t>(hasard_.sous(static_cast<int>(n))); }

  static void enlever(std::vector<int>& v, int valeur) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (*it == valeur) {
        // Returning at once matters: erase invalidates the iterator.
        v.erase(it);
        return;
      }
  }

  std::FILE* f_;
  Hasard hasard_;
  std::vector<int> refs_, clients_;
  std::deque<int> articlesAjoutes_, clientsAjoutes_;
  int prochaineRef_ = 1000, prochainClient_ = 1000;
};

}  // namespace

std::vector<Fichier> donnees() {
  std::string articles;
  char ligne[96];
  for (int i = 0; i < kArticles; ++i) {
    // For i = 9 the row holds 110, 0.75, 4.50 and 10.85.
    std::snprintf(ligne, sizeof ligne, "\t %d\t  %.2f\t %.2f\t %.2f\n", kPremiereRef + i, 0.25 + (i % 8) * 0.5,
                  0.5 + (i % 5), 0.95 + (i % 13) * 1.1);
    articles += ligne;
  }
  std::string clients;
  for (int i = 1; i <= kClients; ++i) {
    std::snprintf(ligne, sizeof ligne, "%d %.2f %d\n", i, 50.0 + i * 2.5, i == kClients ? 1 : 0);
    clients += ligne;
  }
  return {{"donnee/articles.txt", articles}, {"donnee/client.txt", clients}, {"donnee/mdp.txt", "ghpr 3"}};
}

// The writer is built anew for each call, so the generator and the model restart from the same
// state; the stream stays open for the caller to close.
bool ecrireSession(Genre genre, long operations, std::FILE* sortie) {
  if (operations < 1) operations = 1;
  if (genre == Genre::client) return Client(sortie).ecrire(operations);
  return Responsable(sortie).ecrire(operations);
}

const char* nom(Genre genre) { return genre == Genre::client ? "client" : "responsable"; }

// An unknown text leaves genre unchanged, so it may be read only after a true result.
bool genreDepuis(const std::string& texte, Genre& genre) {
  if (texte == "client")
    genre = Genre::client;
  else if (texte == "responsable")
    genre = Genre::responsable;
  else
    return false;
  return true;
}

}  // namespace banc
