// The pictures read back: the DOT text by cgraph, the SVG by expat, the
// PNG by libpng.
#include "pictures/graphviz_drawing.h"

#include <expat.h>
#include <graphviz/cgraph.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pictures/debt_picture.h"
#include "text/cp866.h"

namespace zachet::pictures {
namespace {

using ledger::amount;
using ledger::FirmId;

// Owns its names, since these tests build them at run time, by conversion to CP866 or by
// numbering.
struct NamedFact {
  std::string debtor;
  amount sum;
  std::string creditor;
};

// Closing a graph frees its nodes, edges and strings, so the tests copy names and attributes into
// std::string while it is open. For text that does not parse the pointer is null, and unique_ptr
// then skips this call.
struct GraphClose {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
using ReadGraph = std::unique_ptr<Agraph_t, GraphClose>;

// agget gives null for an attribute the graph never declared, and a std::string must not be built
// from null. An undeclared attribute and an empty one therefore look the same to the tests.
std::string attribute(void* object, const char* name) {
  const char* value = agget(object, const_cast<char*>(name));  // NOLINT: cgraph's char*
  return value == nullptr ? "" : value;
}

// What an SVG holds, as an XML parser sees it.
struct SvgContent {
  bool well_formed = false;
  int nodes = 0;
  int edges = 0;
  std::vector<std::string> node_texts;  // each node's <text>s joined, in order
};

// Counts the groups that Graphviz marks with class "node" or "edge" and gathers the nodes' texts.
// expat takes plain function pointers, so the handlers capture nothing and reach the state through
// the user data pointer. If the text is malformed, the content holds what was met before the
// error.
SvgContent parse_svg(const std::string& svg) {
  struct State {
    SvgContent content;
    bool in_node = false;
    bool in_text = false;
  } state;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& s = *static_cast<State*>(data);
        const std::string element(name);
        if (element == "text") s.in_text = true;
        // expat passes names and values in turn, ended by a null, hence the step of two.
        for (int k = 0; attributes[k] != nullptr; k += 2)
          if (element == "g" && std::string(attributes[k]) == "class") {
            const std::string kind(attributes[k + 1]);
            // The end of a group is not tracked: a node lasts until the next group with a class.
            // An edge's label is thus kept out, because its own group has already cleared the
            // flag.
            s.in_node = kind == "node";
            // Added before any of the node's text arrives, so back() in the character handler has
            // an element whenever in_node is set.
            if (s.in_node) s.content.node_texts.emplace_back();
            s.content.nodes += s.in_node ? 1 : 0;
            s.content.edges += kind == "edge" ? 1 : 0;
          }
      },
      [](void* data, const XML_Char* name) {
        if (std::string(name) == "text") static_cast<State*>(data)->in_text = false;
      });
  // expat may deliver one text in several pieces, for instance around an entity such as &amp;, so
  // pieces are appended. Text outside <text>, such as a node's <title>, is passed over.
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<State*>(data);
    if (s.in_text && s.in_node)
      s.content.node_texts.back().append(text, static_cast<std::size_t>(length));
  });
  // The final 1 says that no more input follows, so an element left open counts as an error.
  state.content.well_formed =
      XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return state.content;
}

class GraphvizDrawing : public ::testing::Test {
 protected:
  void add_all(const std::vector<NamedFact>& facts) {
    for (const NamedFact& fact : facts)
      ledger_.append_debt({names_.intern(fact.debtor), fact.sum, names_.intern(fact.creditor)});
  }
  // The sample ledger, names in CP866.
  void add_sample() {
    // The conversion's result is used unchecked, so names here must consist of characters that
    // CP866 has, as Russian letters are.
    auto c = [](const char8_t* utf8) {
      return *text::cp866_from_utf8(reinterpret_cast<const char*>(utf8));  // NOLINT: char8_t
    };
    // The order matters to the tests: it numbers the firms Альфа 0, Бета 1, Космос 2, Дельта 3,
    // Эпсилон 4, Фобос 5, and the debts 0 to 7 by which the chain below names them.
    add_all({{c(u8"Альфа"), 500, c(u8"Бета")},
             {c(u8"Альфа"), 300, c(u8"Космос")},
             {c(u8"Бета"), 200, c(u8"Дельта")},
             {c(u8"Бета"), 100, c(u8"Эпсилон")},
             {c(u8"Космос"), 400, c(u8"Дельта")},
             {c(u8"Дельта"), 50, c(u8"Фобос")},
             {c(u8"Дельта"), 70, c(u8"Альфа")},
             {c(u8"Альфа"), 90, c(u8"Бета")}});
  }
  // The worked example's chain: Фобос Дельта Космос Альфа, sum 50.
  Picture sample_chain_picture() {
    PictureRequest request;
    // Debts 1, 4 and 5 are of 300, 400 and 50; the smallest, 50, is the chain's sum.
    request.chain = ChainDebts{{1, 4, 5}, 50};  // Альфа -> Космос -> Дельта -> Фобос
    return make_picture(names_, ledger_, request);
  }
  std::string drawn(const Picture& picture, PictureFormat format) {
    auto result = draw_picture(names_, picture, format);
    // error() is read only when there is no result. The test then goes on with an empty string, so
    // its own checks fail instead of a missing result being used.
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result ? *result : std::string();
  }

  ledger::FirmNames names_;
  ledger::DebtLedger ledger_;
};

TEST_F(GraphvizDrawing, DotReadsBackWithEveryFirmAndEveryDebt) {
  add_sample();
  const std::string dot = drawn(make_picture(names_, ledger_, {}), PictureFormat::dot);
  const ReadGraph graph(agmemread(dot.c_str()));
  ASSERT_TRUE(graph) << dot;
  EXPECT_TRUE(agisdirected(graph.get()));
  EXPECT_EQ(agnnodes(graph.get()), 6);
  EXPECT_EQ(agnedges(graph.get()), 8);  // Альфа's two debts to Бета are two arrows
  std::map<std::string, std::string> label_of_node;
  // A multimap, since two debts with the same ends would overwrite each other in a map.
  std::multimap<std::string, std::string> debts;  // "f0->f1" to its label
  for (Agnode_t* n = agfstnode(graph.get()); n != nullptr; n = agnxtnode(graph.get(), n)) {
    label_of_node[agnameof(n)] = attribute(n, "label");
    // Only outgoing edges are walked, so each debt is met once, at its debtor.
    for (Agedge_t* e = agfstout(graph.get(), n); e != nullptr; e = agnxtout(graph.get(), e))
      debts.emplace(std::string(agnameof(agtail(e))) + "->" + agnameof(aghead(e)),
                    attribute(e, "label"));
  }
  // Nodes are named by firm number, and the labels must come back in UTF-8 although the names were
  // interned in CP866.
  EXPECT_EQ(label_of_node, (std::map<std::string, std::string>{{"f0", "Альфа"},
                                                               {"f1", "Бета"},
                                                               {"f2", "Космос"},
                                                               {"f3", "Дельта"},
                                                               {"f4", "Эпсилон"},
                                                               {"f5", "Фобос"}}));
  // Multimaps compare in order, and equal keys keep the order of insertion, so f0->f1 must give
  // 500 before 90.
  EXPECT_EQ(debts, (std::multimap<std::string, std::string>{{"f0->f1", "500"},
                                                            {"f0->f1", "90"},
                                                            {"f0->f2", "300"},
                                                            {"f1->f3", "200"},
                                                            {"f1->f4", "100"},
                                                            {"f2->f3", "400"},
                                                            {"f3->f0", "70"},
                                                            {"f3->f5", "50"}}));
  // A second drawing of the same ledger must give the same bytes.
  EXPECT_EQ(drawn(make_picture(names_, ledger_, {}), PictureFormat::dot), dot);
}

TEST_F(GraphvizDrawing, DotMarksTheChainAndFadesTheRest) {
  add_sample();
  const ReadGraph graph(agmemread(drawn(sample_chain_picture(), PictureFormat::dot).c_str()));
  ASSERT_TRUE(graph);
  EXPECT_EQ(attribute(graph.get(), "label"), "chain sum: 50");
  std::map<std::string, std::string> chain_labels;
  int faded = 0;
  for (Agnode_t* n = agfstnode(graph.get()); n != nullptr; n = agnxtnode(graph.get(), n))
    for (Agedge_t* e = agfstout(graph.get(), n); e != nullptr; e = agnxtout(graph.get(), e)) {
      const std::string colour = attribute(e, "color");
      // Colour is what tells a chain's debt from the others here; an edge of any third colour
      // fails the check in the else branch.
      if (colour == "#d62728") {
        EXPECT_EQ(attribute(e, "penwidth"), "3");
        chain_labels[std::string(agnameof(agtail(e))) + "->" + agnameof(aghead(e))] =
            attribute(e, "label");
      } else {
        EXPECT_EQ(colour, "#c8c8c8");
        ++faded;
      }
    }
  // Each label shows the debt before and after the chain's 50: 300 - 50 = 250, 400 - 50 = 350, 50
  // - 50 = 0. Альфа's debts to Бета must not appear.
  EXPECT_EQ(chain_labels,
            (std::map<std::string, std::string>{
                {"f0->f2", "300 → 250"}, {"f2->f3", "400 → 350"}, {"f3->f5", "50 → 0"}}));
  // Eight debts less the chain's three.
  EXPECT_EQ(faded, 5);
}

TEST_F(GraphvizDrawing, SvgIsXmlWithANodePerFirmAndAnEdgePerDebtTheSameEachTime) {
  add_sample();
  const Picture picture = sample_chain_picture();
  const std::string svg = drawn(picture, PictureFormat::svg);
  const SvgContent content = parse_svg(svg);
  EXPECT_TRUE(content.well_formed);
  EXPECT_EQ(content.nodes, 6);
  EXPECT_EQ(content.edges, 8);
  // The match is with the node's whole text, so the name must be all that is written in its box.
  EXPECT_NE(std::find(content.node_texts.begin(), content.node_texts.end(), "Космос"),
            content.node_texts.end());
  EXPECT_EQ(drawn(picture, PictureFormat::svg), svg);
}

// Graphviz expands \N, \G, \L... in labels and drops other backslashes;
// SVG's XML forbids control bytes. Each name must come out as its glyphs.
TEST_F(GraphvizDrawing, NamesAreDrawnAsTheirGlyphsWhateverTheyHold) {
  // "R&D &amp;" must keep its last five characters as they are, not be read as an entity and
  // shrink to "R&D &". A hex escape takes every hex digit after it, so the blank behind \x09 keeps
  // the e of "esc" out of the byte.
  const std::vector<std::string> awkward = {
      "say \"hi\"", "back\\slash", "\\N\\G\\E\\T\\H\\L",       "\\\\N", "\\",      "<b>x</b>",
      "R&D &amp;",  "it's",        "bell\x07 tab\x09 esc\x1b", "\x7f",  "\x01\x1f"};
  // Each name owes X, which gives one node per name and one for X: 12 for these 11 names. Two
  // names that became one node would show in the count.
  for (const std::string& name : awkward) add_all({{name, 1, "X"}});
  const Picture picture = make_picture(names_, ledger_, {});
  const std::string dot = drawn(picture, PictureFormat::dot);
  const ReadGraph graph(agmemread(dot.c_str()));
  ASSERT_TRUE(graph) << dot;
  EXPECT_EQ(agnnodes(graph.get()), static_cast<int>(awkward.size()) + 1);
  const SvgContent svg = parse_svg(drawn(picture, PictureFormat::svg));
  // Stops here if malformed, since the texts gathered up to the error would only add misleading
  // failures.
  ASSERT_TRUE(svg.well_formed);
  for (const std::string& name : awkward) {
    const std::string glyphs = text::utf8_from_cp866(name);
    SCOPED_TRACE(glyphs);
    EXPECT_NE(std::find(svg.node_texts.begin(), svg.node_texts.end(), glyphs),
              svg.node_texts.end());
  }
}

// A large picture is ranked in small groups of firms, so that dot does not
// spread it over its longest path: every firm in one group of at most
// four, and every arrow that ranks its firms pointing to a later group.
TEST_F(GraphvizDrawing, LargePicturesRankFirmsInSmallGroupsWithRankingArrowsForward) {
  auto firm = [](int number) {
    std::string name = "F";  // appended: g++ 12 at -O3 warns on "F" + a temporary
    name.append(std::to_string(number));
    return name;
  };
  std::vector<NamedFact> facts;
  // F0 owes F1, F1 owes F8, F8 owes F17. Debtor and creditor both repeat after 40 steps, as 7 * 40
  // is a multiple of 40, so each of 40 pairs gets five debts, and all 200 must stay separate
  // arrows. No firm owes itself.
  for (amount k = 0; k < 200; ++k)  // a ring of 40 firms with chords: circles everywhere
    facts.push_back({firm(k % 40), static_cast<amount>(k + 1), firm((k * 7 + 1) % 40)});
  add_all(facts);
  const std::string dot = drawn(make_picture(names_, ledger_, {}), PictureFormat::dot);
  const ReadGraph graph(agmemread(dot.c_str()));
  ASSERT_TRUE(graph) << dot;
  EXPECT_EQ(agnnodes(graph.get()), 40);
  EXPECT_EQ(agnedges(graph.get()), 200);
  std::map<std::string, int> group_of;
  int groups = 0;
  for (Agraph_t* sub = agfstsubg(graph.get()); sub != nullptr; sub = agnxtsubg(sub), ++groups) {
    EXPECT_EQ(attribute(sub, "rank"), "same");
    EXPECT_LE(agnnodes(sub), 4);
    // A group's number is what follows the first four characters of its name, and it gives the
    // group's place in the ranking. emplace refuses a firm already put in an earlier group, which
    // fails the check.
    for (Agnode_t* n = agfstnode(sub); n != nullptr; n = agnxtnode(sub, n))
      EXPECT_TRUE(
          group_of.emplace(agnameof(n), std::stoi(std::string(agnameof(sub)).substr(4))).second)
          << agnameof(n) << " is in two groups";
  }
  EXPECT_EQ(group_of.size(), 40u);
  // 40 firms in groups of at most four need at least 10, so no group may be left part empty.
  EXPECT_EQ(groups, 10);
  int ranking = 0;
  int not_ranking = 0;
  for (Agnode_t* n = agfstnode(graph.get()); n != nullptr; n = agnxtnode(graph.get(), n))
    for (Agedge_t* e = agfstout(graph.get(), n); e != nullptr; e = agnxtout(graph.get(), e)) {
      const int from = group_of[agnameof(agtail(e))];
      const int to = group_of[agnameof(aghead(e))];
      // dot leaves an edge with constraint=false out of the ranking. These are the arrows that
      // stay within a group or point back, as when group 3 owes group 1.
      if (attribute(e, "constraint") == "false") {
        EXPECT_GE(from, to);
        ++not_ranking;
      } else {
        EXPECT_LT(from, to);
        ++ranking;
      }
    }
  // Both kinds must occur, or one branch above was never tried. On a circle of debts not every
  // arrow can point to a later group.
  EXPECT_GT(ranking, 0);
  EXPECT_GT(not_ranking, 0);
}

TEST_F(GraphvizDrawing, PngIsDrawnWithTheChainsColour) {
  add_sample();
  const std::string png = drawn(sample_chain_picture(), PictureFormat::png);
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
  // Set after the header is read, which fills in the image's own format, and before
  // PNG_IMAGE_SIZE, which depends on it: three bytes a pixel here.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, so the loop below can step by three bytes
  // through the whole image.
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;
  EXPECT_GT(image.width, 100u);
  EXPECT_GT(image.height, 50u);
  std::size_t dark = 0;
  std::size_t chain_coloured = 0;
  for (std::size_t p = 0; p + 2 < pixels.size(); p += 3) {
    const int r = pixels[p], g = pixels[p + 1], b = pixels[p + 2];
    if (r + g + b < 200) ++dark;
    // The chain's #d62728, with some slack for pixels blended at the edges. Its channels add up to
    // 214 + 39 + 40 = 293, so such a pixel is not also counted as dark.
    if (std::abs(r - 0xd6) < 12 && std::abs(g - 0x27) < 12 && std::abs(b - 0x28) < 12)
      ++chain_coloured;
  }
  EXPECT_GT(dark, 100u);            // the boxes and names
  EXPECT_GT(chain_coloured, 100u);  // three thick arrows
}

TEST_F(GraphvizDrawing, PdfIsRendered) {
  add_sample();
  // Only the signature at the start of the file is checked. A failed drawing gives an empty
  // string, which does not match either.
  EXPECT_EQ(drawn(sample_chain_picture(), PictureFormat::pdf).substr(0, 5), "%PDF-");
}

// What counts is the part after the last dot, in either case: "a.b.dot" is dot, and the dot in
// "dir.x" does not matter. An unknown extension, or a name without a dot even if it spells a
// format, gives no format.
TEST(PictureFormat, ComesFromTheExtension) {
  EXPECT_EQ(format_of_file_name("a.svg"), PictureFormat::svg);
  EXPECT_EQ(format_of_file_name("dir.x/a.PNG"), PictureFormat::png);
  EXPECT_EQ(format_of_file_name("a.pdf"), PictureFormat::pdf);
  EXPECT_EQ(format_of_file_name("a.b.dot"), PictureFormat::dot);
  EXPECT_EQ(format_of_file_name("a.jpg"), std::nullopt);
  EXPECT_EQ(format_of_file_name("svg"), std::nullopt);
}

}  // namespace
}  // namespace zachet::pictures
