/*
 * Builds the profile catalogue in memory from a set of XML files. LoadCatalogue works out the
 * folder, TLoader walks the general file, each reference there opens a profile file, and each
 * codec entry of a profile opens a codec file. References at every level are joined to that same
 * folder, not to the place of the referring file. TXmlFile parses one document for each of these
 * steps and turns a bad node into an ECatalogueError. Where a profile entry and its codec file
 * both give a value, the profile entry wins.
 */
#include "UnitPfDataService.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#include <pugixml.hpp>

namespace profiles {

namespace {

// Retries with a doubled buffer (4096, 8192, ...) while getcwd reports ERANGE, which means only
// that the path did not fit. Any other error gives "./", so the result ends in a slash either way
// and a relative path can be appended directly.
std::string WorkingDir() {
  std::string dir;
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "./";
    buf.resize(buf.size() * 2);
  }
  dir = buf.data();
  // The root folder is already "/", while "/home/x" has to become "/home/x/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// Folds the case of a only, so b must be passed in lower case: "UTF-8" equals "utf-8" here. Works
// on ASCII by hand and so does not depend on the locale.
bool SameAscii(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// References in the catalogue may have been written with Windows separators.
std::string SlashPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// One parsed catalogue file; every failure while reading it names the file and the node at fault.
class TXmlFile {
 public:
  // Ends with a usable Root or throws. Path is initialised before the body runs, so Fail can
  // already name the file.
  explicit TXmlFile(const std::string& path) : Path(path) {
    // Comments and processing instructions are kept so that by-position lists can refuse them.
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration;
    const pugi::xml_parse_result r = Doc.load_file(path.c_str(), options, pugi::encoding_auto);
    // The two file errors are tested before the general case because they too make r false, and an
    // offset into the text would mean nothing for them.
    if (r.status == pugi::status_file_not_found) Fail("the file does not exist or cannot be opened");
    if (r.status == pugi::status_io_error) Fail(std::string("the file cannot be read: ") + r.description());
    if (!r) Fail(std::string("malformed XML: ") + r.description() + " at offset " + std::to_string(r.offset));
    CheckEncoding();
    // Takes the first element of the document, so the declaration and any comments ahead of it,
    // which the options keep in the tree, are passed over.
    Root = Doc.document_element();
    if (!Root) Fail("no root element");
  }

  // A handle into Doc: it and every node reached from it are valid only while this object lives.
  pugi::xml_node Root;

  [[noreturn]] void Fail(const std::string& what) const { throw ECatalogueError(Path + ": " + what); }

  // "/general/catalog/category[2]": the position is given where siblings share a name.
  static std::string PathOf(const pugi::xml_node& node) {
    // Climbs from the node to the root, putting one step in front each time; the loop ends at the
    // document node, which is not an element.
    std::string out;
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
      std::string step = n.name();
      int index = 0, count = 0;
      // Counts from the parent's first child of that name, so positions start at 1 in document
      // order. The second of three "category" elements becomes "category[2]"; a lone one stays
      // "category".
      for (pugi::xml_node s = n.parent().child(n.name()); s; s = s.next_sibling(n.name())) {
        ++count;
        if (s == n) index = count;
      }
      if (count > 1) step += "[" + std::to_string(index) + "]";
      out = "/" + step + out;
    }
    return out;
  }

  static std::string Describe(const pugi::xml_node& node) { return "element \"" + PathOf(node) + "\""; }

  // By name, present or absent.
  static pugi::xml_node Child(const pugi::xml_node& parent, const char* name) {
    // A null parent gives a null child, so look-ups below an absent element can be chained without
    // a test at each step.
    return parent ? parent.child(name) : pugi::xml_node();
  }
  static bool HasAttr(const pugi::xml_node& node, const char* name) { return node && node.attribute(name); }

  // The single text content of an element; a missing element reads as empty.
  std::string Text(const pugi::xml_node& node) const {
    if (!node) return std::string();
    const pugi::xml_node first = node.first_child();
    if (!first) return std::string();
    // Comments stay in the tree, so "30" followed by a comment makes two children and is refused
    // instead of being read in part.
    const bool single = first == node.last_child();
    if (!single || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
      Fail(Describe(node) + " holds child nodes where its text is expected");
    return first.value();
  }

  // By name, always present: the text of the named child element, empty when missing.
  std::string ChildText(const pugi::xml_node& parent, const char* name) const { return Text(Child(parent, name)); }

  std::string RequiredChildText(const pugi::xml_node& parent, const char* name) const {
    const pugi::xml_node node = Child(parent, name);
    const std::string value = Text(node);
    if (value.empty()) {
      // A missing node has no path of its own, so the message is built from the parent's path and
      // the name looked for.
      const std::string where =
          parent ? "element \"" + PathOf(parent) + "/" + name + "\"" : std::string("element \"") + name + "\"";
      Fail(where + (node ? " is empty" : " is missing"));
    }
    return value;
  }

  // By name, always present: an attribute's value, empty when missing.
  static std::string Attr(const pugi::xml_node& node, const char* name) {
    return node ? std::string(node.attribute(name).value()) : std::string();
  }

  std::string RequiredText(const pugi::xml_node& node) const {
    const std::string value = Text(node);
    if (value.empty()) Fail("the text of " + Describe(node) + " is empty");
    return value;
  }

  std::string RequiredAttr(const pugi::xml_node& node, const char* name) const {
    const pugi::xml_attribute a = node ? node.attribute(name) : pugi::xml_attribute();
    // An attribute that is present but empty is refused like a missing one; only the message
    // differs.
    if (!a || !*a.value())
      Fail(std::string("attribute \"") + name + "\" of " + (node ? Describe(node) : std::string("a missing element")) +
           (a ? " is empty" : " is missing"));
    return a.value();
  }

  // By position: every child must be an element.
  std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) const {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      // The default parse options drop text made of white space alone, so indentation between
      // elements does not end up here, whereas a comment does.
      if (n.type() != pugi::node_element) {
        const char* kind = n.type() == pugi::node_comment ? "a comment"
                           : n.type() == pugi::node_pi    ? "a processing instruction"
                                                          : "text";
        Fail(Describe(parent) + " holds " + kind + " where only elements may stand");
      }
      out.push_back(n);
    }
    return out;
  }

 private:
  // The reader turns UTF-8, UTF-16, UTF-32 and Latin-1 into UTF-8; any other declared encoding would be misread.
  void CheckEncoding() const {
    // The declaration shows up as the first child only because parse_declaration is among the load
    // options. Without a declaration or an encoding in it there is nothing to compare, and the
    // reader's own detection stands.
    const pugi::xml_node decl = Doc.first_child();
    if (!decl || decl.type() != pugi::node_declaration) return;
    const pugi::xml_attribute enc = decl.attribute("encoding");
    if (!enc) return;
    const std::string e = enc.value();
    static const char* const known[] = {"utf-8",   "utf8",    "utf-16",     "utf-16le", "utf-16be", "utf-32",
                                        "utf-32le", "utf-32be", "iso-8859-1", "latin1",   "us-ascii", "ascii"};
    for (const char* k : known)
      if (SameAscii(e, k)) return;
    Fail("unsupported encoding \"" + e + "\" (use UTF-8)");
  }

  std::string Path;
  pugi::xml_document Doc;
};

// Carries nothing but the folder between its methods. Each method opens its file as a local
// TXmlFile that goes away on return, so everything to be kept is copied out into the catalogue
// objects.
class TLoader {
 public:
  // The folder must end in a slash, because references are simply appended to it.
  explicit TLoader(std::string folder) : Folder(std::move(folder)) {}

  void LoadGeneral(TGeneral& general, const std::string& fileName) {
    TXmlFile f(Folder + SlashPath(fileName));
    general.Name = f.RequiredChildText(f.Root, "name");
    const pugi::xml_node catalog = f.Root.child("catalog");
    if (!catalog) f.Fail("element \"" + TXmlFile::PathOf(f.Root) + "/catalog\" is missing");
    // Children are taken by position: their names are not compared, only that they are elements.
    for (const pugi::xml_node& cat : f.Elements(catalog)) {
      auto adp = std::make_unique<TProfileAdp>();
      adp->Name = f.RequiredAttr(cat, "name");
      adp->Icon = f.RequiredAttr(cat, "icon");
      long long icon = 0;
      // The number is parsed just to validate the text; Icon itself remains a string.
      if (!TryParseInt(adp->Icon, icon))
        f.Fail("attribute \"icon\" of " + TXmlFile::Describe(cat) + " is not a decimal integer: \"" + adp->Icon + "\"");
      adp->ViewName = f.RequiredAttr(cat, "viewname");
      for (const pugi::xml_node& ref : f.Elements(cat)) {
        auto profile = std::make_unique<TProfile>();
        // Profiles are read here and now, not on first use, so one unreadable profile or codec
        // file makes the whole load fail.
        LoadProfile(*profile, f.RequiredAttr(ref, "href"));
        adp->Profiles.push_back(std::move(profile));
      }
      // The entry receives a copy of the name, so adp->Name keeps its own when adp is handed over.
      std::string name = adp->Name;
      general.Categories.emplace_back(std::move(name), std::move(adp));
    }
  }

 private:
  void LoadProfile(TProfile& p, const std::string& href) {
    TXmlFile f(Folder + SlashPath(href));
    const pugi::xml_node root = f.Root;
    p.UniqueId = f.RequiredAttr(root, "unique_id");
    p.Name = f.RequiredChildText(root, "name");
    p.FullName = f.RequiredChildText(root, "full_name");
    p.Desc = f.RequiredChildText(root, "desc");
    p.Icon = f.RequiredChildText(root, "icon");
    p.Catalog = f.RequiredChildText(root, "catalog");
    const pugi::xml_node ext = root.child("ext_name");
    if (!ext) f.Fail("element \"" + TXmlFile::PathOf(root) + "/ext_name\" is missing");
    // One element carries two things: its "items" attribute is the list of extensions and its text
    // is the default one.
    p.FillExtList(f.RequiredAttr(ext, "items"));
    p.DefaultExt = f.RequiredText(ext);

    // A profile may leave out its video part, which leaves VCodecs and DefaultVCodec empty, but
    // once the element exists its "default" is required. The audio part below follows the same
    // rule.
    if (const pugi::xml_node vcodec = root.child("vcodec")) {
      p.DefaultVCodec = f.RequiredAttr(vcodec, "default");
      for (const pugi::xml_node& entry : f.Elements(vcodec)) {
        auto v = std::make_unique<TVideoCodc>();
        LoadVideoEntry(f, entry, *v);
        p.VCodecs.push_back(std::move(v));
      }
    }
    if (const pugi::xml_node acodec = root.child("acodec")) {
      p.DefaultACodec = f.RequiredAttr(acodec, "default");
      for (const pugi::xml_node& entry : f.Elements(acodec)) {
        auto a = std::make_unique<TAudioCodc>();
        LoadAudioEntry(f, entry, *a);
        p.ACodecs.push_back(std::move(a));
      }
    }
    if (root.child("metadata")) p.Metadata = std::make_unique<TMetadata>();
  }

  // Merges two sources into v. The profile's entry can override codec, size, bitrate and frame
  // rate; everything else but the name comes from the codec file. That file is opened even when
  // the entry overrides all four, so it must exist.
  void LoadVideoEntry(const TXmlFile& pf, const pugi::xml_node& entry, TVideoCodc& v) {
    const std::string href = pf.RequiredAttr(entry, "href");
    const pugi::xml_node oCodec = entry.child("codec");
    const pugi::xml_node oSize = entry.child("size");
    const pugi::xml_node oBitrate = entry.child("bitrate");
    const pugi::xml_node oFrameRate = entry.child("frame_rate");

    TXmlFile cf(Folder + SlashPath(href));
    const pugi::xml_node c = TXmlFile::Child(cf.Root, "vcodec");
    v.Name = pf.RequiredAttr(entry, "name");

    // An entry with its own codec may refer to a file without "vcodec". Then c is null and every
    // look-up through it below reads as absent.
    if (!oCodec && !c) cf.Fail("element \"" + TXmlFile::PathOf(cf.Root) + "/vcodec\" is missing, so \"codec\" is missing");
    v.Codec = oCodec ? pf.Text(oCodec) : cf.RequiredChildText(c, "codec");

    const pugi::xml_node cSize = TXmlFile::Child(c, "size");
    // The choices and their data count as a pair: the entry replaces them only when it has both
    // attributes, otherwise both come from the codec file. The selected value is the entry's text
    // in either case, so an entry holding just "640x480" keeps the codec file's list and sets Size
    // to "640x480".
    if (oSize) {
      if (TXmlFile::HasAttr(oSize, "items") && TXmlFile::HasAttr(oSize, "item_data"))
        v.FillSizeList(TXmlFile::Attr(oSize, "items"), TXmlFile::Attr(oSize, "item_data"));
      else if (cSize)
        v.FillSizeList(TXmlFile::Attr(cSize, "items"), TXmlFile::Attr(cSize, "item_data"));
      v.Size = pf.Text(oSize);
    } else if (cSize) {
      // Sizes are read with Attr, so their attributes may be missing and then count as empty,
      // while the codec file's other lists must have theirs.
      v.FillSizeList(TXmlFile::Attr(cSize, "items"), TXmlFile::Attr(cSize, "item_data"));
      v.Size = cf.Text(cSize);
    }

    const pugi::xml_node cBitrate = TXmlFile::Child(c, "bitrate");
    if (oBitrate) {
      // Bitrates have no parallel data list, so "items" alone decides whose list is used.
      if (TXmlFile::HasAttr(oBitrate, "items"))
        v.FillBitrateList(TXmlFile::Attr(oBitrate, "items"));
      else if (cBitrate)
        v.FillBitrateList(cf.RequiredAttr(cBitrate, "items"));
      v.Bitrate = pf.Text(oBitrate);
    } else if (cBitrate) {
      v.FillBitrateList(cf.RequiredAttr(cBitrate, "items"));
      v.Bitrate = cf.Text(cBitrate);
    }

    const pugi::xml_node cFrameRate = TXmlFile::Child(c, "frame_rate");
    if (oFrameRate) {
      // The pair rule of the sizes again, except that item_data must also be non-empty.
      if (TXmlFile::HasAttr(oFrameRate, "items") && TXmlFile::HasAttr(oFrameRate, "item_data"))
        v.FillFrameRateList(TXmlFile::Attr(oFrameRate, "items"), pf.RequiredAttr(oFrameRate, "item_data"));
      else if (cFrameRate)
        v.FillFrameRateList(cf.RequiredAttr(cFrameRate, "items"), cf.RequiredAttr(cFrameRate, "item_data"));
      v.FrameRate = pf.Text(oFrameRate);
    } else if (cFrameRate) {
      v.FillFrameRateList(cf.RequiredAttr(cFrameRate, "items"), cf.RequiredAttr(cFrameRate, "item_data"));
      v.FrameRate = cf.Text(cFrameRate);
    }

    // Zoom, aspect and level are optional as a whole: without the element the list is never filled
    // and the value stays empty, but an element that is there must have its attributes.
    if (const pugi::xml_node zoom = TXmlFile::Child(c, "zoom")) {
      v.FillZoomList(cf.RequiredAttr(zoom, "items"), cf.RequiredAttr(zoom, "item_data"));
      v.Zoom = cf.Text(zoom);
    }
    if (const pugi::xml_node aspect = TXmlFile::Child(c, "aspect")) {
      v.FillAspectList(cf.RequiredAttr(aspect, "items"), cf.RequiredAttr(aspect, "item_data"));
      v.Aspect = cf.Text(aspect);
    }
    if (const pugi::xml_node level = TXmlFile::Child(c, "level")) {
      v.FillLevelList(cf.RequiredAttr(level, "items"));
      v.Level = cf.Text(level);
    }
    // ChildText accepts a missing element, so a codec file without these limits leaves them empty
    // instead of failing.
    v.PeakBitrate = cf.ChildText(c, "peak_bitrate");
    v.MaxFrameRate = cf.ChildText(c, "max_frame_rate");
    // Only the presence of some text counts: "0" is true as well.
    v.SameQuality = !cf.ChildText(c, "same_quality").empty();
    v.Pass = !cf.ChildText(c, "pass").empty();
  }

  // Works like LoadVideoEntry, but the entry can override only bitrate and sample rate. The codec
  // has to come from the codec file, so a missing "acodec" is always an error.
  void LoadAudioEntry(const TXmlFile& pf, const pugi::xml_node& entry, TAudioCodc& a) {
    const std::string href = pf.RequiredAttr(entry, "href");
    const pugi::xml_node oBitrate = entry.child("bitrate");
    const pugi::xml_node oSampleRate = entry.child("sample_rate");

    TXmlFile cf(Folder + SlashPath(href));
    const pugi::xml_node c = TXmlFile::Child(cf.Root, "acodec");
    a.Name = pf.RequiredAttr(entry, "name");
    if (!c) cf.Fail("element \"" + TXmlFile::PathOf(cf.Root) + "/acodec\" is missing, so \"codec\" is missing");
    a.Codec = cf.RequiredChildText(c, "codec");

    const pugi::xml_node cBitrate = TXmlFile::Child(c, "bitrate");
    // An entry without "items" changes just the selected bitrate and keeps the codec file's list;
    // the sample rate below is treated the same way.
    if (oBitrate) {
      if (TXmlFile::HasAttr(oBitrate, "items"))
        a.FillBitrateList(TXmlFile::Attr(oBitrate, "items"));
      else if (cBitrate)
        a.FillBitrateList(cf.RequiredAttr(cBitrate, "items"));
      a.Bitrate = pf.Text(oBitrate);
    } else if (cBitrate) {
      a.FillBitrateList(cf.RequiredAttr(cBitrate, "items"));
      a.Bitrate = cf.Text(cBitrate);
    }

    const pugi::xml_node cSampleRate = TXmlFile::Child(c, "sample_rate");
    if (oSampleRate) {
      if (TXmlFile::HasAttr(oSampleRate, "items"))
        a.FillSampleRateList(TXmlFile::Attr(oSampleRate, "items"));
      else if (cSampleRate)
        a.FillSampleRateList(cf.RequiredAttr(cSampleRate, "items"));
      a.SampleRate = pf.Text(oSampleRate);
    } else if (cSampleRate) {
      a.FillSampleRateList(cf.RequiredAttr(cSampleRate, "items"));
      a.SampleRate = cf.Text(cSampleRate);
    }

    // Channels need a data list beside their choices; the two mode lists after them have choices
    // only.
    if (const pugi::xml_node ch = TXmlFile::Child(c, "channels")) {
      a.FillChannelsList(cf.RequiredAttr(ch, "items"), cf.RequiredAttr(ch, "item_data"));
      a.Channels = cf.Text(ch);
    }
    if (const pugi::xml_node mode = TXmlFile::Child(c, "cbrorvbr")) {
      a.FillCbrOrVbrList(cf.RequiredAttr(mode, "items"));
      a.CbrOrVbr = cf.Text(mode);
    }
    if (const pugi::xml_node q = TXmlFile::Child(c, "vbrquality")) {
      a.FillVbrQualityList(cf.RequiredAttr(q, "items"));
      a.VbrQuality = cf.Text(q);
    }
  }

  std::string Folder;
};

}  // namespace

// General starts as an empty catalogue, so it can be dereferenced before any load. BaseDir is
// taken once, at construction.
TPfDataService::TPfDataService() : General(std::make_unique<TGeneral>()), BaseDir(WorkingDir()) {}

bool TPfDataService::LoadCatalogue(const std::string& profileDir, const std::string& fileName) {
  // Read into a fresh root so that a failed load leaves no half-filled catalogue behind.
  auto general = std::make_unique<TGeneral>();
  // "Profile" and "Profile/" lead to the same folder, since TLoader relies on the closing slash
  // added below.
  std::string folder = BaseDir + SlashPath(profileDir);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  TLoader(folder).LoadGeneral(*general, fileName);
  // Reached only when nothing has thrown. The previous catalogue is destroyed here, so pointers to
  // its profiles or codec entries must not be used after a second load.
  General = std::move(general);
  return true;
}

}  // namespace profiles
