// The catalogue loader: reading rules, overrides, and every way a catalogue can be refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Fixtures.h"
#include "UnitPfDataService.h"

using namespace profiles;
namespace fs = std::filesystem;

namespace {

// Runs the catalogue loader on small XML files and compares the objects it builds, or the text of
// its refusal, with what is expected. A test takes the worked example as an in-memory map, changes
// the part it is about, and then loads; loading first writes the map to a temp folder, so changes
// must be made before it. The refusals are a table in which a row breaks one place and gives the
// words the error must contain, and one parameterised test runs them all.
const char* const kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The worked example: one category, one profile with a size override, one video and one audio codec file.
std::map<std::string, std::string> ExampleFiles() {
  // A new map on each call, so a test can change its copy freely. Keys are paths below Profile/,
  // and so are the href values: ipad/h264.xml refers to codec/h264.xml, which lies in
  // Profile/codec and not in Profile/ipad/codec.
  return {
      {"general.xml", std::string(kHeader) + R"(<general>
  <name>Test catalogue</name>
  <catalog>
    <category name="iPad" icon="0" viewname="iPad">
      <profile href="ipad/h264.xml"/>
    </category>
  </catalog>
</general>)"},
      {"ipad/h264.xml", std::string(kHeader) + R"(<profile unique_id="ipad-h264">
  <name>H264</name>
  <full_name>iPad H.264 &#x9AD8;&#x6E05;</full_name>
  <desc>For the iPad</desc>
  <icon>mp4</icon>
  <catalog>iPad</catalog>
  <ext_name items="mp4,m4v">mp4</ext_name>
  <vcodec default="H264">
    <entry name="H264" href="codec/h264.xml">
      <size items="&quot;320 x 240&quot;,Original" item_data="320x240,ignore_me">320x240</size>
    </entry>
  </vcodec>
  <acodec default="AAC">
    <entry name="AAC" href="codec/aac.xml"/>
  </acodec>
</profile>)"},
      {"codec/h264.xml", std::string(kHeader) + R"(<codec>
  <vcodec>
    <codec>libx264</codec>
    <bitrate items="384K,768K,1500K">768K</bitrate>
  </vcodec>
</codec>)"},
      {"codec/aac.xml", std::string(kHeader) + R"(<codec>
  <acodec>
    <codec>aac</codec>
    <bitrate items="64K,128K">128K</bitrate>
    <sample_rate items="44100,48000">44100</sample_rate>
    <channels items="Mono,Stereo" item_data="1,2">2</channels>
  </acodec>
</codec>)"},
  };
}

// A catalogue written to a fresh temp folder as <root>/Profile/<files>, loaded from <root>/.
class TCatalogue {
 public:
  // Path below Profile/ to file text. Changes here reach the disk only when Load runs.
  std::map<std::string, std::string> Files = ExampleFiles();
  // Used without a closing separator; the code that builds paths from it adds one.
  std::string Root = fixtures::TempDir("profiles_loader_");

  ~TCatalogue() {
    // With an error code, a folder that cannot be removed is passed over. The other overload would
    // throw, and an exception leaving a destructor ends the whole test program.
    std::error_code ec;
    fs::remove_all(Root, ec);
  }

  // Replaces every occurrence of `from` in a file; the case fails when there is none.
  void Edit(const std::string& file, const std::string& from, const std::string& to) {
    // An unknown file name throws here instead of adding an empty file to the map.
    std::string& text = Files.at(file);
    size_t at = text.find(from);
    // A fatal assertion returns from Edit only: the calling test is marked as failed but goes on
    // with the unchanged text. It also requires Edit to return void.
    ASSERT_NE(at, std::string::npos) << file << " has no " << from;
    // The search resumes behind the inserted text. Some replacements contain the text they
    // replace, such as "</catalog>" turned into a category followed by "</catalog>"; searching
    // again from the same place would never end.
    for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  }

  // Exceptions from the loader pass through to the caller, which the refusal tests rely on. The
  // returned service must be kept for as long as references into its catalogue are used.
  std::unique_ptr<TPfDataService> Load() {
    for (const auto& [name, text] : Files) {
      const fs::path path = fs::path(Root) / "Profile" / name;
      // Names such as ipad/h264.xml need their folder first; folders that already exist are no
      // error.
      fs::create_directories(path.parent_path());
      // Binary mode keeps the bytes as given, which the Latin-1 test needs. The temporary stream
      // closes at the end of the statement, so the file is complete before the loader opens it.
      std::ofstream(path, std::ios::binary) << text;
    }
    auto service = std::make_unique<TPfDataService>();
    // Set before loading, so that "Profile/" is looked up in the temp folder. The refusal test
    // expects the resulting path, Root/Profile/ and the file, in the error text.
    service->BaseDir = Root + "/";
    service->LoadCatalogue("Profile/", "general.xml");
    return service;
  }
};

// The first profile of the first category, which stays the example's own even when a test adds
// categories behind it. A missing one throws instead of reading past the end. The reference is
// valid only while the service lives.
TProfile& OnlyProfile(TPfDataService& s) {
  return *s.General->Categories.at(0).second->Profiles.at(0);
}

// The baseline for the other tests: values written in the example must arrive in their fields, and
// elements it leaves out must leave theirs empty.
TEST(Loader, WorkedExample) {
  TCatalogue cat;
  auto s = cat.Load();
  const TGeneral& g = *s->General;
  EXPECT_EQ(g.Name, "Test catalogue");
  // Fatal, since the lines below index into the list.
  ASSERT_EQ(g.Categories.size(), 1u);
  EXPECT_EQ(g.Categories[0].first, "iPad");
  const TProfileAdp& c = *g.Categories[0].second;
  EXPECT_EQ(c.Name, "iPad");
  EXPECT_EQ(c.Icon, "0");
  EXPECT_EQ(c.ViewName, "iPad");
  ASSERT_EQ(c.Profiles.size(), 1u);

  const TProfile& p = *c.Profiles[0];
  EXPECT_EQ(p.UniqueId, "ipad-h264");
  EXPECT_EQ(p.Name, "H264");
  // The file spells the last two characters as numeric references, 9AD8 and 6E05 in hex; each must
  // come out as three UTF-8 bytes.
  EXPECT_EQ(p.FullName, "iPad H.264 \xE9\xAB\x98\xE6\xB8\x85");  // UTF-8 kept
  EXPECT_EQ(p.Desc, "For the iPad");
  EXPECT_EQ(p.Icon, "mp4");
  EXPECT_EQ(p.Catalog, "iPad");
  EXPECT_EQ(p.ExtItems, (TTextList{"mp4", "m4v"}));
  EXPECT_EQ(p.DefaultExt, "mp4");
  EXPECT_EQ(p.DefaultVCodec, "H264");
  EXPECT_EQ(p.DefaultACodec, "AAC");
  // Null because the profile has no metadata element. An empty element gives a non-null value, as
  // OptionalPartsAndRepeatedReferences shows.
  EXPECT_EQ(p.Metadata, nullptr);

  ASSERT_EQ(p.VCodecs.size(), 1u);
  const TVideoCodc& v = *p.VCodecs[0];
  EXPECT_EQ(v.Name, "H264");
  EXPECT_EQ(v.Codec, "libx264");
  // The quotes in the attribute keep "320 x 240" together; without them the blanks would split it
  // into three items and the list would no longer pair with SizeData. Pairing is by position:
  // "Original" stands for ignore_me.
  EXPECT_EQ(v.SizeItems, (TChoiceList{{"320 x 240", "Original"}}));
  EXPECT_EQ(v.SizeData, (TChoiceList{{"320x240", "ignore_me"}}));
  EXPECT_EQ(v.Size, "320x240");
  EXPECT_EQ(v.BitrateItems, (TChoiceList{{"384K", "768K", "1500K"}}));
  EXPECT_EQ(v.Bitrate, "768K");
  // A list whose element is absent has no value at all, which is not the same as a list with no
  // items; VideoOverrides expects the latter for items="".
  EXPECT_FALSE(v.FrameRateItems || v.FrameRateData || v.ZoomItems || v.AspectItems || v.LevelItems);
  EXPECT_EQ(v.FrameRate, "");
  EXPECT_EQ(v.MaxFrameRate, "");
  EXPECT_FALSE(v.SameQuality);
  EXPECT_FALSE(v.Pass);

  ASSERT_EQ(p.ACodecs.size(), 1u);
  const TAudioCodc& a = *p.ACodecs[0];
  EXPECT_EQ(a.Name, "AAC");
  EXPECT_EQ(a.Codec, "aac");
  EXPECT_EQ(a.BitrateItems, (TChoiceList{{"64K", "128K"}}));
  EXPECT_EQ(a.Bitrate, "128K");
  EXPECT_EQ(a.SampleRateItems, (TChoiceList{{"44100", "48000"}}));
  EXPECT_EQ(a.SampleRate, "44100");
  EXPECT_EQ(a.ChannelsItems, (TChoiceList{{"Mono", "Stereo"}}));
  EXPECT_EQ(a.ChannelsData, (TChoiceList{{"1", "2"}}));
  EXPECT_EQ(a.Channels, "2");
  EXPECT_FALSE(a.CbrOrVbrItems || a.VbrQualityItems);
}

// A video codec file with every list, to see which lists an override replaces.
const char* const kFullVideo = R"(<codec>
  <vcodec>
    <codec>mpeg4</codec>
    <size items="Small,Large" item_data="320x240,640x480">640x480</size>
    <bitrate items="500K,1000K">1000K</bitrate>
    <frame_rate items="25,30" item_data="25,30">25</frame_rate>
    <zoom items="Fit,Fill" item_data="fit,fill">fit</zoom>
    <aspect items="4:3,16:9" item_data="4:3,16:9">16:9</aspect>
    <level items="3.0,3.1"/>
    <max_frame_rate>30</max_frame_rate>
    <same_quality>0</same_quality>
    <pass></pass>
  </vcodec>
</codec>)";

TEST(Loader, VideoOverrides) {
  TCatalogue cat;
  cat.Files["codec/h264.xml"] = kFullVideo;
  cat.Edit("ipad/h264.xml",
           R"(<size items="&quot;320 x 240&quot;,Original" item_data="320x240,ignore_me">320x240</size>)",
           // size: items alone do not replace the lists; bitrate: items alone do; frame_rate: both do;
           // codec: the override's text.
           R"(<codec>libx264</codec><size items="Ignored">320x240</size><bitrate items="">2000K</bitrate>
              <frame_rate items="Film" item_data="24">24</frame_rate>)");
  auto s = cat.Load();
  const TVideoCodc& v = *OnlyProfile(*s).VCodecs.at(0);
  // The codec file says mpeg4; the entry's own codec element wins.
  EXPECT_EQ(v.Codec, "libx264");
  // The override gave items without item_data, so both lists stay those of the codec file and only
  // the default changes, from 640x480 to 320x240. Taking "Ignored" alone would leave one label for
  // two values.
  EXPECT_EQ(v.SizeItems, (TChoiceList{{"Small", "Large"}}));
  EXPECT_EQ(v.SizeData, (TChoiceList{{"320x240", "640x480"}}));
  EXPECT_EQ(v.Size, "320x240");
  // Bitrate has no item_data, so its items attribute alone is enough to replace the list, even
  // when empty. The default 2000K is then in no list, and the loader accepts that.
  EXPECT_EQ(v.BitrateItems, TChoiceList{TTextList{}});
  EXPECT_EQ(v.Bitrate, "2000K");
  // Both attributes are given, so labels and values are replaced together and stay paired.
  EXPECT_EQ(v.FrameRateItems, (TChoiceList{{"Film"}}));
  EXPECT_EQ(v.FrameRateData, (TChoiceList{{"24"}}));
  EXPECT_EQ(v.FrameRate, "24");
  // Zoom, aspect and level come only from the codec file.
  EXPECT_EQ(v.ZoomData, (TChoiceList{{"fit", "fill"}}));
  EXPECT_EQ(v.Zoom, "fit");
  EXPECT_EQ(v.AspectItems, (TChoiceList{{"4:3", "16:9"}}));
  EXPECT_EQ(v.Aspect, "16:9");
  EXPECT_EQ(v.LevelItems, (TChoiceList{{"3.0", "3.1"}}));
  // The level element has items but no text, so there is a list without a default.
  EXPECT_EQ(v.Level, "");
  EXPECT_EQ(v.MaxFrameRate, "30");  // the device's or format's rate ceiling
  EXPECT_TRUE(v.SameQuality);  // "0" is text, so true
  // The pass element is present but empty, and only text makes such a flag true.
  EXPECT_FALSE(v.Pass);
}

// An override element without text still counts: it sets the default to empty instead of falling
// back to the codec file. Leaving the element out is what keeps the file's value.
TEST(Loader, EmptyOverrideTextClearsTheDefault) {
  TCatalogue cat;
  cat.Files["codec/h264.xml"] = kFullVideo;
  cat.Edit("ipad/h264.xml",
           R"(<size items="&quot;320 x 240&quot;,Original" item_data="320x240,ignore_me">320x240</size>)",
           R"(<size/><bitrate></bitrate><frame_rate/>)");
  auto s = cat.Load();
  const TVideoCodc& v = *OnlyProfile(*s).VCodecs.at(0);
  // No codec override here, so the file's mpeg4 stays.
  EXPECT_EQ(v.Codec, "mpeg4");
  EXPECT_EQ(v.Size, "");
  EXPECT_EQ(v.Bitrate, "");
  EXPECT_EQ(v.FrameRate, "");
  // The empty elements carry no items either, so the lists survive while 640x480, 1000K and 25 are
  // cleared as defaults.
  EXPECT_EQ(v.SizeItems, (TChoiceList{{"Small", "Large"}}));
  EXPECT_EQ(v.BitrateItems, (TChoiceList{{"500K", "1000K"}}));
  EXPECT_EQ(v.FrameRateData, (TChoiceList{{"25", "30"}}));
}

// A codec file may lack its vcodec element as long as the entry names the codec itself. Without
// that override the same gap is refused, as the row "video codec file without vcodec" shows.
TEST(Loader, CodecFileWithoutVcodecTakesTheCodecOverride) {
  TCatalogue cat;
  cat.Files["codec/h264.xml"] = "<codec/>";
  cat.Edit("ipad/h264.xml",
           R"(<size items="&quot;320 x 240&quot;,Original" item_data="320x240,ignore_me">320x240</size>)",
           R"(<codec>libx264</codec>)");
  auto s = cat.Load();
  const TVideoCodc& v = *OnlyProfile(*s).VCodecs.at(0);
  EXPECT_EQ(v.Codec, "libx264");
  // Nothing supplied these lists, so they have no value rather than being empty.
  EXPECT_FALSE(v.SizeItems || v.BitrateItems || v.FrameRateItems || v.ZoomItems || v.AspectItems);
  EXPECT_EQ(v.Size, "");
  EXPECT_EQ(v.Bitrate, "");
}

TEST(Loader, AudioOverrides) {
  TCatalogue cat;
  // The self-closed entry has no room for overrides, so it is replaced by one with children.
  cat.Edit("ipad/h264.xml", R"(<entry name="AAC" href="codec/aac.xml"/>)",
           R"(<entry name="AAC" href="codec/aac.xml"><bitrate items="96K">96K</bitrate><sample_rate>48000</sample_rate></entry>)");
  auto s = cat.Load();
  const TAudioCodc& a = *OnlyProfile(*s).ACodecs.at(0);
  // Items are given, so 96K replaces both 64K and 128K.
  EXPECT_EQ(a.BitrateItems, (TChoiceList{{"96K"}}));
  EXPECT_EQ(a.Bitrate, "96K");
  // The sample_rate override has text only: the default moves from 44100 to 48000 and the list
  // stays.
  EXPECT_EQ(a.SampleRateItems, (TChoiceList{{"44100", "48000"}}));
  EXPECT_EQ(a.SampleRate, "48000");
  EXPECT_EQ(a.Channels, "2");
}

TEST(Loader, OptionalPartsAndRepeatedReferences) {
  TCatalogue cat;
  // A sound-only profile: vcodec is present without entries, acodec is left out altogether, and
  // metadata is empty.
  cat.Files["audio.xml"] = R"(<profile unique_id="a"><name>M4A</name><full_name>Audio</full_name><desc>d</desc>
    <icon>i</icon><catalog>c</catalog><ext_name items="m4a">m4a</ext_name><vcodec default="None"/>
    <metadata/></profile>)";
  // The closing tag is replaced by itself and three further categories, making four. Their profile
  // references are written as p instead of profile, and the loader must still follow them.
  cat.Edit("general.xml", R"(    </category>)", R"(    </category>
    <category name="Audio" icon="1" viewname="Audio"><p href="audio.xml"/><p href="ipad/h264.xml"/></category>
    <category name="iPad" icon="2" viewname="Second"/>
    <category name="Empty" icon="3" viewname="Empty"></category>)");
  auto s = cat.Load();
  const auto& cats = s->General->Categories;
  ASSERT_EQ(cats.size(), 4u);
  EXPECT_EQ(cats[2].first, "iPad");  // a repeated name is listed again
  EXPECT_EQ(cats[2].second->ViewName, "Second");
  // A category may be empty, whether written as one self-closed tag or as an opening and a closing
  // one.
  EXPECT_TRUE(cats[2].second->Profiles.empty());
  EXPECT_TRUE(cats[3].second->Profiles.empty());

  const TProfile& audio = *cats[1].second->Profiles.at(0);
  EXPECT_TRUE(audio.VCodecs.empty());
  // The default is kept as written although no entry bears that name; the loader does not compare
  // the two.
  EXPECT_EQ(audio.DefaultVCodec, "None");
  EXPECT_TRUE(audio.ACodecs.empty());
  // A missing acodec element is allowed and gives an empty default, whereas one that is present
  // without its default attribute is refused.
  EXPECT_EQ(audio.DefaultACodec, "");
  EXPECT_NE(audio.Metadata, nullptr);  // an empty metadata element still counts

  // The same profile file under two categories gives two independent profiles.
  const TProfile& again = *cats[1].second->Profiles.at(1);
  // Addresses are compared, not contents: a shared object would let a change made under one
  // category show up under the other. The codec entries below must be separate too.
  EXPECT_NE(&again, &OnlyProfile(*s));
  EXPECT_NE(again.VCodecs.at(0).get(), OnlyProfile(*s).VCodecs.at(0).get());
  EXPECT_EQ(again.FullName, OnlyProfile(*s).FullName);
}

TEST(Loader, Latin1FileBecomesUtf8) {
  TCatalogue cat;
  // Swaps the declaration by cutting off as many characters as kHeader has, so the example file
  // must go on beginning with exactly that text. The rest of it is plain ASCII and reads the same
  // in either encoding.
  cat.Files["ipad/h264.xml"] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                               cat.Files["ipad/h264.xml"].substr(std::string(kHeader).size());
  // One byte, E9, is é in Latin-1; the loader must turn it into the two bytes C3 A9.
  cat.Edit("ipad/h264.xml", "For the iPad", "Caf\xE9");
  auto s = cat.Load();
  EXPECT_EQ(OnlyProfile(*s).Desc, "Caf\xC3\xA9");
}

// Every refusal: what is broken, and what the error text must name.
struct TFailure {
  // Also becomes the test's name, so it must differ from the others in its letters or digits.
  const char* what;
  const char* file;  // the file edited, and named in the error
  const char* from;  // replaced text; null removes the file
  // Null together with from; Edit is not called in that case, as it could not take a null text.
  const char* to;
  // Searched for word for word in the error. A quote after a path, as in /general/name", makes
  // sure that the path ends there and does not lead on to a child.
  const char* names;  // the element or attribute at fault
};

// Edits reach every occurrence, so a pattern such as "vcodec>" or "full_name>" renames the opening
// and the closing tag together and the XML stays well formed; the refusal then comes from the
// loader's rules, not from the parser. Later siblings are named with their position counted from
// 1, as in category[2]. A blank alone counts as empty: see "video codec empty".
const TFailure kFailures[] = {
    {"missing general file", "general.xml", nullptr, nullptr, "does not exist"},
    {"missing profile file", "ipad/h264.xml", nullptr, nullptr, "does not exist"},
    {"missing codec file", "codec/aac.xml", nullptr, nullptr, "does not exist"},
    {"malformed XML", "general.xml", "</general>", "", "offset"},
    {"unclosed attribute", "codec/h264.xml", "\"384K,", "384K,", "malformed XML"},
    {"unsupported encoding", "general.xml", "UTF-8", "GB2312", "GB2312"},
    {"general name missing", "general.xml", "<name>Test catalogue</name>", "", "/general/name\" is missing"},
    {"general name empty", "general.xml", "<name>Test catalogue</name>", "<name/>", "/general/name\" is empty"},
    {"no catalog", "general.xml", "catalog>", "katalog>", "/general/catalog\""},
    {"category name empty", "general.xml", "name=\"iPad\"", "name=\"\"", "attribute \"name\""},
    {"category icon missing", "general.xml", "icon=\"0\"", "", "attribute \"icon\""},
    {"category icon not a number", "general.xml", "icon=\"0\"", "icon=\"zero\"", "attribute \"icon\""},
    {"category viewname missing", "general.xml", "viewname=\"iPad\"", "", "attribute \"viewname\""},
    {"second category broken", "general.xml", "</catalog>", "<category name=\"x\" icon=\"1\"/></catalog>",
     "attribute \"viewname\" of element \"/general/catalog/category[2]\" is missing"},
    {"profile href missing", "general.xml", "href=\"ipad/h264.xml\"", "", "attribute \"href\""},
    {"comment in catalog", "general.xml", "<catalog>", "<catalog><!-- old -->", "/general/catalog\" holds a comment"},
    {"text in category", "general.xml", "<profile href", "stray<profile href", "/general/catalog/category\" holds text"},
    {"unique_id missing", "ipad/h264.xml", "unique_id=\"ipad-h264\"", "", "attribute \"unique_id\""},
    {"full_name missing", "ipad/h264.xml", "full_name>", "fullname>", "/profile/full_name\""},
    {"desc holds an element", "ipad/h264.xml", "For the iPad", "<b>bold</b>", "/profile/desc\" holds child nodes"},
    {"catalog empty", "ipad/h264.xml", "<catalog>iPad</catalog>", "<catalog></catalog>", "/profile/catalog\""},
    {"ext_name missing", "ipad/h264.xml", "ext_name", "ext", "/profile/ext_name\""},
    {"ext_name items missing", "ipad/h264.xml", "items=\"mp4,m4v\"", "", "attribute \"items\" of element \"/profile/ext_name\""},
    {"ext_name text empty", "ipad/h264.xml", ">mp4</ext_name>", "/>", "text of element \"/profile/ext_name\""},
    {"vcodec default empty", "ipad/h264.xml", "default=\"H264\"", "default=\"\"", "attribute \"default\" of element \"/profile/vcodec\""},
    {"acodec default missing", "ipad/h264.xml", "default=\"AAC\"", "", "attribute \"default\" of element \"/profile/acodec\""},
    {"comment in vcodec", "ipad/h264.xml", "<vcodec default=\"H264\">", "<vcodec default=\"H264\"><!--x-->", "/profile/vcodec\" holds a comment"},
    {"video entry name missing", "ipad/h264.xml", "name=\"H264\"", "", "attribute \"name\" of element \"/profile/vcodec/entry\""},
    {"video entry href empty", "ipad/h264.xml", "href=\"codec/h264.xml\"", "href=\"\"", "attribute \"href\" of element \"/profile/vcodec/entry\""},
    {"audio entry href missing", "ipad/h264.xml", "href=\"codec/aac.xml\"", "", "attribute \"href\" of element \"/profile/acodec/entry\""},
    {"size override holds an element", "ipad/h264.xml", ">320x240</size>", "><i/></size>", "/profile/vcodec/entry/size\" holds child nodes"},
    {"frame_rate override item_data empty", "ipad/h264.xml", "</entry>", "<frame_rate items=\"a\" item_data=\"\"/></entry>", "attribute \"item_data\" of element \"/profile/vcodec/entry/frame_rate\""},
    {"video codec empty", "codec/h264.xml", "<codec>libx264</codec>", "<codec> </codec>", "/codec/vcodec/codec\""},
    {"video codec file without vcodec", "codec/h264.xml", "vcodec>", "video>", "/codec/vcodec\""},
    {"video bitrate items missing", "codec/h264.xml", "items=\"384K,768K,1500K\"", "", "attribute \"items\" of element \"/codec/vcodec/bitrate\""},
    {"frame_rate item_data missing", "codec/h264.xml", "</vcodec>", "<frame_rate items=\"25\">25</frame_rate></vcodec>", "attribute \"item_data\" of element \"/codec/vcodec/frame_rate\""},
    {"zoom items empty", "codec/h264.xml", "</vcodec>", "<zoom items=\"\" item_data=\"a\"/></vcodec>", "attribute \"items\" of element \"/codec/vcodec/zoom\""},
    {"aspect item_data missing", "codec/h264.xml", "</vcodec>", "<aspect items=\"4:3\"/></vcodec>", "attribute \"item_data\" of element \"/codec/vcodec/aspect\""},
    {"level items missing", "codec/h264.xml", "</vcodec>", "<level>1</level></vcodec>", "attribute \"items\" of element \"/codec/vcodec/level\""},
    {"same_quality holds an element", "codec/h264.xml", "</vcodec>", "<same_quality><x/></same_quality></vcodec>", "/codec/vcodec/same_quality\" holds child nodes"},
    {"audio codec missing", "codec/aac.xml", "<codec>aac</codec>", "", "/codec/acodec/codec\" is missing"},
    {"audio codec file without acodec", "codec/aac.xml", "acodec>", "audio>", "/codec/acodec\""},
    {"sample_rate items missing", "codec/aac.xml", "items=\"44100,48000\"", "", "attribute \"items\" of element \"/codec/acodec/sample_rate\""},
    {"channels item_data missing", "codec/aac.xml", "item_data=\"1,2\"", "", "attribute \"item_data\" of element \"/codec/acodec/channels\""},
    {"cbrorvbr items missing", "codec/aac.xml", "</acodec>", "<cbrorvbr>cbr</cbrorvbr></acodec>", "attribute \"items\" of element \"/codec/acodec/cbrorvbr\""},
    {"vbrquality items empty", "codec/aac.xml", "</acodec>", "<vbrquality items=\"\"/></acodec>", "attribute \"items\" of element \"/codec/acodec/vbrquality\""},
};

// googletest finds this through the namespace of TFailure, so it must stay beside the type.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TFailure& f, std::ostream* os) { *os << f.what; }

class LoaderFailure : public ::testing::TestWithParam<TFailure> {};

TEST_P(LoaderFailure, NamesFileAndPlace) {
  const TFailure& f = GetParam();
  TCatalogue cat;
  // Without a text to replace, the file is dropped from the map and so never written.
  if (f.from)
    cat.Edit(f.file, f.from, f.to);
  else
    cat.Files.erase(f.file);
  // Caught by hand because the message is examined afterwards. An exception of another type is not
  // caught here and fails the case through googletest.
  try {
    cat.Load();
    ADD_FAILURE() << f.what << ": loaded";
  } catch (const ECatalogueError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(cat.Root + "/Profile/" + f.file + ": "), std::string::npos) << f.what << ": " << text;
    EXPECT_NE(text.find(f.names), std::string::npos) << f.what << ": " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoaderFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<TFailure>& i) {
                           // Test names may hold only letters, digits and underscores, so "no
                           // catalog" becomes no_catalog. Two rows that end up with the same name
                           // would make googletest stop at start-up.
                           std::string n = i.param.what;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(Loader, FailedLoadLeavesNoPartialCatalogue) {
  TCatalogue cat;
  // The fault sits at the end of the chain from general file to profile to codec file, so the
  // catalogue's name and category have already been read when it is met.
  cat.Edit("codec/aac.xml", "<codec>aac</codec>", "");
  // A separate service, because the one created inside Load is destroyed when the exception leaves
  // it and could not be examined.
  auto service = std::make_unique<TPfDataService>();
  service->BaseDir = cat.Root + "/";
  // This call also writes the files. Without it the next load would fail as well, but on a missing
  // general.xml, before anything had been read that could be left behind.
  EXPECT_THROW(cat.Load(), ECatalogueError);
  EXPECT_THROW(service->LoadCatalogue("Profile/", "general.xml"), ECatalogueError);
  EXPECT_TRUE(service->General->Categories.empty());
  // Not "Test catalogue", the name in the file: what was read before the fault must not show.
  EXPECT_EQ(service->General->Name, "general");
}

}  // namespace
