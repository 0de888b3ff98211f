// The manual page, doc/drive.1, as man shows it: it renders without a
// warning and typeset as French (no word split by hyphenation, which would
// follow English patterns; no line that starts with a mark belonging to the
// line before), and the program's texts it quotes at the counter are the
// program's own, as a session prints them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "support/dossier.hpp"
#include "support/session.hpp"
#include "support/textes.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kManuel = DRIVE_MANUEL;

/* ==== Rendering ==== */

struct Sortie {
  int statut = -1;
  std::string sortie;
  std::string erreurs;
};

// Runs `commande` under sh, its standard output and error kept apart.
Sortie executer(const std::string& commande) {
  const e2e::DossierTemporaire d({.donnee = false});
  const fs::path sortie = d.chemin() / "sortie";
  const fs::path erreurs = d.chemin() / "erreurs";
  const int s = std::system((commande + " > '" + sortie.string() + "' 2> '" + erreurs.string() + "'").c_str());
  return {WIFEXITED(s) ? WEXITSTATUS(s) : -1, e2e::lireFichier(sortie), e2e::lireFichier(erreurs)};
}

bool sansGroff() { return std::system("groff --version > /dev/null 2>&1") != 0; }

// The page as man shows it on a terminal `largeur` columns wide: read
// through preconv, for a UTF-8 terminal, with that line length.
Sortie rendre(int largeur) {
  const std::string longueur = std::to_string(largeur) + "n";
  return executer("groff -k -ww -man -Tutf8 -rLL=" + longueur + " -rLT=" + longueur + " '" + kManuel.string() + "'");
}

// Common terminal widths.
constexpr int kLargeurs[] = {60, 80, 100, 132};

std::vector<std::string> lignes(const std::string& texte) {
  std::vector<std::string> v;
  std::istringstream flux(texte);
  for (std::string l; std::getline(flux, l);) v.push_back(l);
  return v;
}

TEST(Manuel, RendersWithoutAWarning) {
  if (sansGroff()) GTEST_SKIP() << "groff is not on PATH";
  // As man reads it (through preconv), and as groff reads it alone.
  for (const char* lecture : {"-k", ""}) {
    const Sortie s = executer(std::string("groff ") + lecture + " -ww -z -man '" + kManuel.string() + "'");
    EXPECT_EQ(s.statut, 0) << lecture;
    EXPECT_EQ(s.erreurs, "") << "groff " << lecture << " -ww -z -man";
  }
}

// groff marks the break of a hyphenated word with U+2010; the page's own
// hyphens are ASCII.
TEST(Manuel, NoWordIsSplitByEnglishHyphenation) {
  if (sansGroff()) GTEST_SKIP() << "groff is not on PATH";
  for (const int largeur : kLargeurs) {
    const Sortie s = rendre(largeur);
    ASSERT_EQ(s.statut, 0) << s.erreurs;
    for (const std::string& l : lignes(s.sortie))
      EXPECT_FALSE(l.ends_with("\u2010")) << largeur << " columns: a word split by hyphenation: " << l;
  }
}

// In French the blank before : ; ! ? and inside guillemets does not break
// a line: the page writes it \~ (or "\ ").
TEST(Manuel, NoLineStartsWithAMarkOfTheLineBefore) {
  if (sansGroff()) GTEST_SKIP() << "groff is not on PATH";
  for (const int largeur : kLargeurs) {
    const Sortie s = rendre(largeur);
    ASSERT_EQ(s.statut, 0) << s.erreurs;
    for (const std::string& l : lignes(s.sortie)) {
      const std::string debut = l.substr(std::min(l.find_first_not_of(' '), l.size()));
      for (const char* marque : {":", ";", "!", "?", "»"})
        EXPECT_FALSE(debut.starts_with(marque))
            << largeur << " columns: a line starts with " << marque << " (write \\~ before it): " << l;
    }
  }
}

/* ==== The program's texts it quotes ==== */

// The source lines of the subsection titled `titre`, up to the next
// section or subsection.
std::vector<std::string> sousSection(const std::string& titre) {
  std::vector<std::string> dedans;
  bool pris = false;
  for (const std::string& l : lignes(e2e::lireFichier(kManuel))) {
    if (l.starts_with(".SS ") || l.starts_with(".SH ")) pris = l == ".SS \"" + titre + "\"";
    if (pris) dedans.push_back(l);
  }
  return dedans;
}

// A macro line's arguments, quoted or not.
std::vector<std::string> arguments(const std::string& ligne) {
  std::vector<std::string> args;
  std::size_t i = ligne.find(' ');
  while (i != std::string::npos && i < ligne.size()) {
    i = ligne.find_first_not_of(' ', i);
    if (i == std::string::npos) break;
    const bool cite = ligne[i] == '"';
    const std::size_t fin = cite ? ligne.find('"', i + 1) : ligne.find(' ', i);
    args.push_back(
        ligne.substr(i + (cite ? 1 : 0), (fin == std::string::npos ? ligne.size() : fin) - i - (cite ? 1 : 0)));
    i = fin == std::string::npos ? fin : fin + 1;
  }
  return args;
}

// Source text as the page prints it: the escapes the page uses read as
// their characters, and every run of white space as one blank.
std::string imprime(std::string source) {
  const std::pair<const char*, const char*> echappements[] = {
      {"\\~", " "}, {"\\ ", " "}, {"\\-", "-"}, {"\\(aq", "'"}, {"\\(oe", "œ"}, {"\\(dq", "\""},
      {"\\&", ""},  {"\\%", ""},  {"\\fB", ""}, {"\\fI", ""},   {"\\fR", ""},   {"\\fP", ""}};
  for (const auto& [echappement, caractere] : echappements)
    for (std::size_t i = source.find(echappement); i != std::string::npos; i = source.find(echappement, i)) {
      source.replace(i, std::string_view(echappement).size(), caractere);
      i += std::string_view(caractere).size();
    }
  std::string texte;
  for (const char c : source)
    if (c != ' ' && c != '\t' && c != '\n')
      texte += c;
    else if (!texte.empty() && texte.back() != ' ')
      texte += ' ';
  if (texte.ends_with(' ')) texte.pop_back();
  return texte;
}

// What the lines print, as one text: the text lines and the font macros'
// arguments (.B and .I joined by blanks, the alternating ones without), and
// "|" at every other request, which ends a paragraph or an item.
std::string texte(const std::vector<std::string>& source) {
  std::string t;
  for (const std::string& l : source) {
    if (!l.starts_with(".") && !l.starts_with("'")) {
      t += l + "\n";
      continue;
    }
    const std::string macro = l.substr(1, l.find(' ') - 1);
    if (macro != "B" && macro != "I" && macro != "BR" && macro != "IR" && macro != "RB" && macro != "RI" &&
        macro != "IB" && macro != "BI") {
      t += "|\n";
      continue;
    }
    const char* entre = macro.size() == 1 ? " " : "";
    std::string joints;
    for (const std::string& a : arguments(l)) joints += (joints.empty() ? "" : entre) + a;
    t += joints + "\n";
  }
  return imprime(t);
}

// Every text between « and » in `t`, without the blanks inside them.
std::vector<std::string> citations(const std::string& t) {
  std::vector<std::string> v;
  for (std::size_t i = t.find("« "); i != std::string::npos; i = t.find("« ", i)) {
    const std::size_t fin = t.find(" »", i);
    if (fin == std::string::npos) break;
    v.push_back(t.substr(i + std::string_view("« ").size(), fin - i - std::string_view("« ").size()));
    i = fin;
  }
  return v;
}

// Sessions that between them print every text the counter's subsections
// quote: a visit over a budget that the kitty covers, with every refusal
// of the set-up and of the cart; a deduction above the balance; case 4
// answered no; the manager's refusals, option 7's unknown reference and a
// yes/no question.
std::string sorties() {
  using e2e::session_responsable::entree;
  const e2e::Fichiers magasin = e2e::session_responsable::fichiers(
      "\t 101\t  1.00\t 1.50\t 0.95\n\t 102\t  1.50\t 1.60\t 1.29\n", "1 12.50 0\n2 3.00 1\n");
  const std::string visites[] = {
      "2\n99\n1\n1\n5\n1\n1\n4\n3\n999\n101\n2\n4\n999\n101\n3\n101\n10\n9\n1\n1\n4.50\n",
      "2\n1\n0\n100\n100\n9\n1\n1000\n",
      "2\n1\n1\n5\n100\n100\n3\n101\n10\n9\n0\n",
      entree("5\n101\n7\n999\n1\n2\n3\n8\n1\n10\n1\n1\n12\n"),
  };
  e2e::Options sansCouleurs;
  sansCouleurs.environnement = {{"NO_COLOR", "1"}};
  std::string tout;
  for (const std::string& v : visites) {
    const auto r = e2e::lancer(magasin, v, sansCouleurs);
    EXPECT_EQ(r.statut, 0) << v;
    tout += r.sortie + "\n" + r.erreurs + "\n";
  }
  return imprime(tout);
}

TEST(Manuel, TheProgramsTextsItQuotesAreThePrograms) {
  const std::string programme = sorties();
  int vues = 0;
  for (const char* titre : {"Le menu du responsable", "Le menu du client", "Le passage en caisse"})
    for (const std::string& c : citations(texte(sousSection(titre)))) {
      ++vues;
      EXPECT_NE(programme.find(c), std::string::npos) << "the manual, at « " << titre << " », quotes: " << c;
    }
  EXPECT_GE(vues, 10);
  // The end of input's words are said only at a terminal (see
  // terminal/terminal_test.sh): each is one literal of the program, line
  // feed included.
  const std::string binaire = e2e::lireFichier(e2e::programme());
  int fins = 0;
  for (const std::string& l : sousSection("Les réponses et les enregistrements")) {
    if (!l.starts_with(".B \"Fin de saisie")) continue;
    ++fins;
    const std::string mots = texte({l});
    EXPECT_NE(binaire.find(mots + "\n"), std::string::npos) << "the manual quotes as the end of input's: " << mots;
  }
  EXPECT_EQ(fins, 2);
}

}  // namespace
