// A file's unread part (a damaged record and what follows it, or records
// past a full table) holds records the table does not: their numbers are
// taken all the same, so that options 5 and 8 never add a record that would
// hide one of them once the file is repaired (look-ups take the first).
// A line's first field counts when it is a whole 32-bit integer, and every
// such line counts, however many the part holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

using namespace e2e::session_responsable;
using namespace e2e::textes;
using e2e::lancer;

const std::string kArticles = "\t 101\t  1.00\t 2.00\t 3.00\n";

struct CasNumero {
  const char* nom;
  std::string reste;  // the unread part, after "1 12.50 0\nXX garbage\n"
  int numero;         // the number option 8 is given
  bool pris;          // refused as already present
};
void PrintTo(const CasNumero& c, std::ostream* os) { *os << c.nom; }

class NumerosNonLusClients : public testing::TestWithParam<CasNumero> {};

TEST_P(NumerosNonLusClients, RegisterACustomer) {
  const CasNumero& c = GetParam();
  const std::string clients = "1 12.50 0\nXX garbage\n" + c.reste;
  const auto r = lancer(fichiers(kArticles, clients), entree("8\n" + std::to_string(c.numero) + "\n12\n"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, debut() + kQuestionNouveauClient + menu() + fin());
  EXPECT_EQ(r.erreurs, illisible(2, "donnee/client.txt") + (c.pris ? kClientDejaExistant : ""));
  const std::string ajout = c.pris ? "" : std::to_string(c.numero) + " 0.00 0\n";
  EXPECT_EQ(r.fichiers, fichiers(kArticles, "1 12.50 0\n" + ajout + "XX garbage\n" + c.reste));
}

INSTANTIATE_TEST_SUITE_P(
    Reste, NumerosNonLusClients,
    testing::Values(
        CasNumero{.nom = "NumberOfALaterRecord", .reste = "2 3.40 0\n", .numero = 2, .pris = true},
        CasNumero{.nom = "NumberAfterBlanksAndTabs", .reste = " \t 5 3.40 0\n", .numero = 5, .pris = true},
        CasNumero{.nom = "NumberAloneOnItsLine", .reste = "6\n", .numero = 6, .pris = true},
        CasNumero{.nom = "NumberWithAPlusSign", .reste = "+8 1 1\n", .numero = 8, .pris = true},
        CasNumero{.nom = "NumberOnTheLastLineWithoutLineFeed", .reste = "2 3.40 0\n9 1 0", .numero = 9, .pris = true},
        CasNumero{.nom = "ADecimalDoesNotCount", .reste = "4.5 1 0\n", .numero = 4, .pris = false},
        CasNumero{.nom = "ANumberFollowedByLettersDoesNotCount", .reste = "2x 1 0\n", .numero = 2, .pris = false},
        CasNumero{.nom = "ASecondFieldDoesNotCount", .reste = "7 3 0\n", .numero = 3, .pris = false},
        CasNumero{.nom = "ANumberPast32BitsDoesNotCount", .reste = "4294967298 1 0\n", .numero = 2, .pris = false},
        CasNumero{.nom = "ANumberedLineThatDoesNotReadCounts", .reste = "3 oops 0\n", .numero = 3, .pris = true}),
    [](const testing::TestParamInfo<CasNumero>& i) { return std::string(i.param.nom); });

// The same for the catalogue: the dialogue ends at once, as for a reference
// in the table.
TEST(NumerosNonLusArticles, AReferenceOfTheUnreadPartIsTaken) {
  const std::string articles = kArticles + "bad record\n\t 102\t  1.00\t 1.00\t 1.00\n";
  const auto r = lancer(fichiers(articles, "1 12.50 0\n"), entree("5\n102\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionRefArticle + menu() + fin());
  EXPECT_EQ(r.erreurs, illisible(2, "donnee/articles.txt") + kArticleDejaExistant);
  EXPECT_EQ(r.fichiers, fichiers(articles, "1 12.50 0\n"));
}

// Past a full table the record 101 is unread: its reference is taken, and
// the full table says so first.
TEST(NumerosNonLusArticles, AFullTableAndAReferenceOfTheUnreadPart) {
  std::string cent;
  for (int i = 1; i <= 100; ++i) cent += "\t " + std::to_string(i) + "\t  1.00\t 1.00\t 1.00\n";
  const std::string articles = cent + "\t 101\t  1.00\t 1.00\t 1.00\n";
  const auto r = lancer(fichiers(articles, "1 12.50 0\n"), entree("5\n101\n12\n"));
  EXPECT_EQ(r.sortie, debut() + kQuestionRefArticle + menu() + fin());
  EXPECT_EQ(r.erreurs, "Tableau pleinTableau plein !");
  // The unread part starts at its first byte that is not white space.
  EXPECT_EQ(r.fichiers, fichiers(cent + "101\t  1.00\t 1.00\t 1.00\n", "1 12.50 0\n"));
}

/* ==== More numbered lines than a thousand ==== */

// One table file as its option for a new record sees it: the file, a line
// of it in the writer's layout, the option, its question and its refusal.
struct TableNumerotee {
  const char* chemin;
  std::string (*ligne)(int numero);
  std::string option;
  std::string question;
  std::string refus;
};

std::string ligneClient(int numero) { return std::to_string(numero) + " 1.00 0\n"; }
std::string ligneArticle(int numero) { return "\t " + std::to_string(numero) + "\t  1.00\t 1.00\t 1.00\n"; }

const TableNumerotee kClients{.chemin = "donnee/client.txt",
                              .ligne = ligneClient,
                              .option = "8\n",
                              .question = kQuestionNouveauClient,
                              .refus = kClientDejaExistant};
const TableNumerotee kCatalogue{.chemin = "donnee/articles.txt",
                                .ligne = ligneArticle,
                                .option = "5\n",
                                .question = kQuestionRefArticle,
                                .refus = kArticleDejaExistant};

// Records 1 to 5, a line that does not read, then 1,195 numbered lines,
// 1199 down to 6 and then 5000: 7 and 5000 come after the thousandth (200),
// and the numbers are in no ascending order.
std::string fichierLong(const TableNumerotee& t) {
  std::string texte;
  for (int n = 1; n <= 5; ++n) texte += t.ligne(n);
  texte += "XX garbage\n";
  for (int n = 1199; n >= 6; --n) texte += t.ligne(n);
  return texte + t.ligne(5000);
}

struct CasLong {
  const char* nom;
  const TableNumerotee* table;
  int numero;  // a number of the unread part, past its thousandth numbered line
};
void PrintTo(const CasLong& c, std::ostream* os) { *os << c.nom; }

class NumerosNonLusSansLimite : public testing::TestWithParam<CasLong> {};

// Every number of the unread part is taken, however many come before it:
// the option refuses it, and option 12 leaves both files byte for byte.
TEST_P(NumerosNonLusSansLimite, ANumberPastTheThousandthIsTaken) {
  const CasLong& c = GetParam();
  const TableNumerotee& t = *c.table;
  e2e::Fichiers avant = fichiers(kArticles, "1 12.50 0\n");  // the other table file stays as it is
  avant[t.chemin] = fichierLong(t);
  const auto r = lancer(avant, entree(t.option + std::to_string(c.numero) + "\n12\n"));
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.sortie, debut() + t.question + menu() + fin());
  EXPECT_EQ(r.erreurs, illisible(6, t.chemin) + t.refus);
  EXPECT_EQ(r.fichiers, avant);
}

INSTANTIATE_TEST_SUITE_P(
    Reste, NumerosNonLusSansLimite,
    testing::Values(CasLong{.nom = "CustomerNumberOfTheLastLine", .table = &kClients, .numero = 5000},
                    CasLong{.nom = "CustomerNumberOfALineOutOfOrder", .table = &kClients, .numero = 7},
                    CasLong{.nom = "ArticleReferenceOfTheLastLine", .table = &kCatalogue, .numero = 5000},
                    CasLong{.nom = "ArticleReferenceOfALineOutOfOrder", .table = &kCatalogue, .numero = 7}),
    [](const testing::TestParamInfo<CasLong>& i) { return std::string(i.param.nom); });

}  // namespace
