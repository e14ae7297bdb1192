// The oscilloscope settings model: its file "oszi20.ini" (defaults, limits, parse failures,
// round trip with keys of others), setters and flags, the Cancel backup, the trigger-level
// conversions and the signal selection from what the drive reports.
#include "diag/oszfile.h"

#include "comm/commproc.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/textfile.h"
#include "core/phys_units_neu.h"
#include "support/testsupport.h"
#include "ui/sprachserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tvx::test {
namespace {

// The model looks signals up in the shipped object table and converts with a units service.
class OszFileTest : public ::testing::Test {
protected:
    // The object table comes from the shipped commobj.ini, while the paraset path lies in the
    // temporary directory. g is registered after commproc and phys_units_neu have been set, so a
    // model that looks them up through the registered TGlob finds both.
    void SetUp() override
    {
        // Some tests compare signal names with English literals such as "Speed - actual value";
        // with another language loaded these comparisons would fail.
        texts.load_language(TSprachServer::lang_english);
        ASSERT_TRUE(dir.isValid());
        // The trailing slash is needed because path() simply appends the file name to folder.
        folder = dir.path() + "/";
        proc.init(QStringLiteral("00.00.01"), source_data_dir() + "/commobj.ini", dir.filePath("paraset.ini"));
        g.commproc = &proc;
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        set_glob(&g);
    }
    // A box that a test announced with boxes.expect and that did not come up fails the test here,
    // so each expect is also a check that the message really appears. The registered pointer is
    // withdrawn while g still exists.
    void TearDown() override
    {
        EXPECT_TRUE(boxes.all_consumed()) << boxes.shown_texts().join(" | ").toStdString();
        set_glob(nullptr);
    }

    QString path() const { return folder + "oszi20.ini"; }
    // Replaces the whole file. A model read earlier keeps its own values, so one test may call
    // read() several times on the same path.
    void write(const QByteArray& text) { write_file(path(), text); }
    // A model read from the given file text.
    std::unique_ptr<TOszFile> read(const QByteArray& text)
    {
        // The file has to be there before read_from_file runs; the constructor alone takes nothing
        // from it. A test that expects a message from reading must therefore announce it before
        // calling this helper.
        write(text);
        auto osz = std::make_unique<TOszFile>(folder);
        osz->read_from_file();
        return osz;
    }

    ScriptedBoxes boxes;
    TSprachServer texts;
    QTemporaryDir dir;
    QString folder;
    TCommProc proc;
    // Declared after proc and so destroyed before it; the pointer to proc that SetUp stores in g
    // stays valid for as long as g lives.
    TGlob g;
};

// Three signals and a free object: none, speed (signed), a digital bit, the free entry.
const QByteArray k_signals =
    "[channel0]\r\nKO_name=\r\nFuncNr=0\r\nStrNr=245\r\n"
    "[channel1]\r\nKO_name=ssel_n_act\r\nFuncNr=1\r\nStrNr=312\r\nMaxIndex=12\r\nMinIndex=-3\r\nCurIndex=9\r\n"
    "TrigBorder=7FFFFFFF\r\nTrigLevel=4096000\r\nTrigLevelSmallChange=40960\r\nTrigLevelLargeChange=409600\r\n"
    "[channel2]\r\nKO_name=rs232_stat_sum\r\nFuncNr=11\r\nStrNr=262\r\nTrigDigital=1\r\nTrigBorder=1\r\n"
    "[channel3]\r\nKO_name=\r\nFuncNr=200\r\nStrNr=319\r\nMaxIndex=27\r\nMinIndex=-27\r\nTrigBorder=FFFFFFFF\r\n";
// Count=4 gives the highest descriptor index 3, so channel0 to channel3 are read. k_signals must
// stay above this line: both are initialised at run time, in the order in which they stand in the
// file.
const QByteArray k_three_signals = "[Main]\r\nChannels=4\r\n[Channel]\r\nCount=4\r\n" + k_signals;

// A file with Channels=2 lies ready, which would give the highest index 1. The model still answers
// 3 and not_read() stays true, which proves that the constructor leaves the file alone.
TEST_F(OszFileTest, CreationNamesTheFileAndReadsNothing)
{
    write("[Main]\r\nChannels=2\r\n");
    TOszFile osz(folder);
    EXPECT_EQ(osz.file_name(), path());
    EXPECT_TRUE(osz.not_read());
    EXPECT_FALSE(osz.get_ctrl_ready());
    EXPECT_EQ(osz.get_max_channel(), 3u);
    EXPECT_FALSE(QFile::exists(folder + "other"));
}

// Reading without a file is not an error: not_read() goes false, the defaults stand and no file is
// created. Maximum values are highest indexes, not counts, so 3 means four scope channels and 1
// means two signal descriptors.
TEST_F(OszFileTest, WithoutAFileTheDefaultsApply)
{
    TOszFile osz(folder);
    osz.read_from_file();
    EXPECT_FALSE(osz.not_read());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(osz.get_max_channel(), 3u);
    EXPECT_EQ(osz.get_max_stdchan(), 1u);
    EXPECT_EQ(osz.get_anz_samples(), 256u);
    EXPECT_EQ(osz.get_timescale(), 0u);
    EXPECT_EQ(osz.get_trig_channel(), 0u);
    EXPECT_TRUE(osz.get_trig_rising());
    EXPECT_EQ(osz.get_trig_mode(), 1);
    EXPECT_EQ(osz.get_delay(), 0);
    EXPECT_EQ(osz.get_max_trig_delay(), 5u);
    EXPECT_TRUE(osz.get_option_hlf());
    EXPECT_EQ(osz.get_sample_time(), 100u);
    // The highest descriptor index is 1, so exactly the descriptors 0 and 1 are looked at.
    for (int d = 0; d < 2; ++d) {
        const TStd_channel_descriptor& desc = osz.descriptor(d);
        EXPECT_EQ(desc.FuncNr, 0);
        EXPECT_EQ(desc.StrNr, 0);
        EXPECT_EQ(desc.TrigMask, 0xFFFFu);
        EXPECT_EQ(desc.KoMask, 0xFFFFFFFFu);
        EXPECT_EQ(desc.border_u_max, 0xFFFFu);
        // The signed lower border is the negated upper one, so the default range is symmetric:
        // -65535 to 65535.
        EXPECT_EQ(desc.border_i_min, -0xFFFF);
    }
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_DOUBLE_EQ(osz.get_chan_offset(ch), 1.0);
        EXPECT_EQ(osz.get_chan_stdsel(ch), 0u);
        EXPECT_EQ(osz.get_chan_color(ch), 0);
        EXPECT_EQ(osz.get_chan_scaleindex(ch), 0);
        EXPECT_EQ(osz.get_free_ko(ch), 0);
        EXPECT_EQ(osz.get_free_komask(ch), 0u);
        EXPECT_EQ(osz.get_free_kounit(ch), u_none);
        EXPECT_FALSE(osz.get_free_kosigned(ch));
        EXPECT_TRUE(osz.chan_changed(ch));
    }
    // After a reading all groups count as changed, the channels included, so whoever polls these
    // flags takes over the complete state once.
    EXPECT_TRUE(osz.config_changed());
    EXPECT_TRUE(osz.timebase_changed());
    EXPECT_TRUE(osz.trigger_changed());
}

// Channels in the file -> highest index, the scope-channel keys read, and Channels written.
TEST_F(OszFileTest, ChannelCountDecidesWhichChannelKeysAreReadAndWritten)
{
    struct Case {
        const char* channels;
        std::uint32_t max_channel;
        // Not always max_channel + 1. With two channels the keys of the third are handled too,
        // because CH3 may still be the trigger channel there: Channels=2 gives the highest index 1
        // but three keys.
        int keys_read;
        bool message;
    };
    // Both ends are covered: 0 is raised to one channel without a message, while 7 and also -1 end
    // at four channels with the message. A negative count is thus treated as too many, not as too
    // few.
    const Case cases[] = {
        {"4", 3, 4, false}, {"2", 1, 3, false}, {"1", 0, 1, false}, {"0", 0, 1, false},
        {"7", 3, 4, true},  {"-1", 3, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        QByteArray text = QByteArray("[Main]\r\nChannels=") + c.channels + "\r\n";
        // The colours 11, 22, 33 and 44 differ from each other and from the default 0, so a key
        // that was skipped, or read into the wrong channel, shows up in the comparison below.
        for (int n = 1; n <= 4; ++n)
            text += "col_channel" + QByteArray::number(n) + "=" + QByteArray::number(n * 11) + "\r\n";
        if (c.message)
            boxes.expect("No. Oszi-Channels delimited to C_MAX_OSZI_CHAN!");
        auto osz = read(text);
        EXPECT_EQ(osz->get_max_channel(), c.max_channel);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(osz->get_chan_color(ch), ch < c.keys_read ? (ch + 1) * 11 : 0) << ch;

        // Written back: the same channels' keys, nothing beyond them.
        QFile::remove(path());
        // Writing keeps keys already in the file, so the old file had to go first. Each
        // col_channel key found now was put there by the model itself.
        ASSERT_TRUE(osz->write_to_file());
        IniFile written(path());
        // The file holds a count and the model an index: the highest index 3 is written as 4, and
        // the index 0 that came from Channels=0 is written as 1.
        EXPECT_EQ(written.read_int("Main", "Channels"), static_cast<qint64>(c.max_channel) + 1);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(written.value_exists("Main", QStringLiteral("col_channel%1").arg(n)), n <= c.keys_read) << n;
    }
}

// Index 0 always exists, so a count of 0 behaves like 1: channel0 is read with FuncNr 7, channel1
// is ignored although its section is there, and 1 is written back.
TEST_F(OszFileTest, CountOfZeroStillReadsTheFirstSignalAndWritesOne)
{
    auto osz = read("[Channel]\r\nCount=0\r\n[channel0]\r\nFuncNr=7\r\nStrNr=312\r\n[channel1]\r\nFuncNr=9\r\n");
    EXPECT_EQ(osz->get_max_stdchan(), 0u);
    EXPECT_EQ(osz->descriptor(0).FuncNr, 7);
    EXPECT_EQ(osz->descriptor(1).FuncNr, 0);
    ASSERT_TRUE(osz->write_to_file());
    EXPECT_EQ(IniFile(path()).read_int("Channel", "Count"), 1);

    boxes.expect("No. (Standard)Channels delimited to C_MAX_CHAN!");
    boxes.expect("No. Oszi-Samples delimited to C_ANZ_SAMPLES!");
    // Both values lie just above their limits. Count=36 ends at the highest index 34, which is 35
    // descriptors, and 32001 samples become 32000; each cut has its own message.
    auto big = read("[Channel]\r\nCount=36\r\n[Main]\r\nSamples=32001\r\n");
    EXPECT_EQ(big->get_max_stdchan(), 34u);
    EXPECT_EQ(big->get_anz_samples(), 32000u);
}

// The number in a key is one above the channel index, so free_KO2 belongs to index 1. Masks are
// hexadecimal in either case of letters (ff00 is 65280), whereas the object number is decimal:
// 3088 is 0x0C10.
TEST_F(OszFileTest, EachChannelReadsItsOwnFreeObjectKeys)
{
    auto osz = read("[Main]\r\nfree_KOmask1=ff00\r\nfree_KOmask2=FFFF\r\nfree_KO2=3088\r\nfree_KOunit2=u_speed\r\n"
                    "free_KOsigned2=1\r\nfree_KOsigned3=2\r\nfree_KOmask3=xyz\r\n");
    EXPECT_EQ(osz->get_free_komask(0), 0xFF00u);
    EXPECT_EQ(osz->get_free_komask(1), 65535u);
    EXPECT_EQ(osz->get_free_komask(2), 0u);  // not a number
    EXPECT_EQ(osz->get_free_ko(1), 3088);
    EXPECT_EQ(osz->get_free_kounit(1), u_speed);
    // No free_KOunit1 key is in the text. A missing key gives u_none, which differs from the
    // u_undefined that an unknown name or code gives.
    EXPECT_EQ(osz->get_free_kounit(0), u_none);
    EXPECT_TRUE(osz->get_free_kosigned(1));
    EXPECT_FALSE(osz->get_free_kosigned(2));  // only 1 means signed
}

// A unit code beyond the unit table (a hand-edited or foreign file) is without unit, as a name
// outside the table is: its conversions raise no "unit not supported" boxes.
TEST_F(OszFileTest, AUnitCodeOutsideTheTableIsWithoutUnit)
{
    // Three ways to miss the table: a number just anywhere beyond it, an unknown name, and 255.
    // The fourth entry is a valid code and shows that numbers are accepted as well as names.
    auto osz = read("[Main]\r\nfree_KOunit1=99\r\nfree_KOunit2=u_nonsense\r\nfree_KOunit3=255\r\nfree_KOunit4=14\r\n");
    EXPECT_EQ(osz->get_free_kounit(0), u_undefined);
    EXPECT_EQ(osz->get_free_kounit(1), u_undefined);
    EXPECT_EQ(osz->get_free_kounit(2), u_undefined);
    EXPECT_EQ(osz->get_free_kounit(3), u_time);  // a code of the table stays
    // The factor 1.0 leaves a value unchanged in conversions and the caption is empty. No box is
    // announced in this test, so a complaint about the unit would be noticed.
    EXPECT_DOUBLE_EQ(g.phys_units_neu->get_factor(osz->get_free_kounit(0)), 1.0);
    EXPECT_EQ(TOszFile::get_unit_text(osz->get_free_kounit(0)), QString());
}

TEST_F(OszFileTest, OffsetsReadWithEitherSeparatorAndABadOneGivesZero)
{
    // The message names the key as it stands in the file, counted from 1, while the offset that
    // falls to 0 is the one of index 2.
    boxes.expect("fatal error in tOszFile.read_from_file: offs_channel3");
    auto osz = read("[Main]\r\noffs_channel1=1,50\r\noffs_channel2=1.50\r\noffs_channel3=abc\r\noffs_channel4=-40\r\n");
    EXPECT_DOUBLE_EQ(osz->get_chan_offset(0), 1.5);
    EXPECT_DOUBLE_EQ(osz->get_chan_offset(1), 1.5);
    EXPECT_DOUBLE_EQ(osz->get_chan_offset(2), 0.0);
    // A number outside the range is limited without a message: -40 becomes -32, the same bound
    // set_chan_offset keeps.
    EXPECT_DOUBLE_EQ(osz->get_chan_offset(3), -32.0);
}

// A field that is present but no hexadecimal number, or empty, is reported with the signal's index
// and the field name. Fields missing altogether keep their defaults without a message, as in
// channel0 and channel2, which have no section here.
TEST_F(OszFileTest, HexFieldsOfSignalsAndTheLevelRangeFromTrigBorder)
{
    boxes.expect("fatal error in tOszFile.read_from_file: Channel 3: TrigMask");
    boxes.expect("fatal error in tOszFile.read_from_file: Channel 3: TrigValue");
    auto osz = read("[Channel]\r\nCount=4\r\n"
                    "[channel1]\r\nTrigMask=00ff\r\nTrigVal=A5\r\nTrigBorder=80000010\r\nKoMask=0000FFFF\r\n"
                    "[channel3]\r\nTrigMask=nohex\r\nTrigVal=\r\n");
    const TStd_channel_descriptor& d1 = osz->descriptor(1);
    EXPECT_EQ(d1.TrigMask, 0xFFu);
    EXPECT_EQ(d1.TrigVal, 0xA5u);
    EXPECT_EQ(d1.KoMask, 0xFFFFu);
    std::int32_t lo = 0, hi = 0;
    // The signed range uses the low 31 bits of TrigBorder on both sides of zero: 80000010 without
    // its top bit is 10 hexadecimal, so the range is -16 to 16. The unsigned range keeps the full
    // number as its upper end.
    osz->get_stdchan_border_i(1, lo, hi);
    EXPECT_EQ(lo, -16);
    EXPECT_EQ(hi, 16);
    // The start values are the wrong way round on purpose of the check: if the call left an output
    // untouched, one of the two comparisons below would fail.
    std::uint32_t ulo = 1, uhi = 0;
    osz->get_stdchan_border_u(1, ulo, uhi);
    EXPECT_EQ(ulo, 0u);
    EXPECT_EQ(uhi, 0x80000010u);
    // An unreadable mask gives 0, not the default 0xFFFF that a missing key would leave.
    EXPECT_EQ(osz->descriptor(3).TrigMask, 0u);
}

// Unit and sign are not in the settings file; they are looked up by KO_name when the file is read.
// Descriptors 0 and 2 name the same object, yet TrigDigital=1 makes the second a bit signal
// without unit and sign. An unknown name is reported and leaves both fields alone.
TEST_F(OszFileTest, SignalsTakeUnitAndSignednessFromTheObjectTable)
{
    boxes.expect("finde nicht das KO: no_such_object");
    auto osz = read("[Channel]\r\nCount=4\r\n"
                    "[channel0]\r\nKO_name=ssel_n_act\r\n"
                    "[channel1]\r\nKO_name=currc_i_q_act\r\n"
                    "[channel2]\r\nKO_name=ssel_n_act\r\nTrigDigital=1\r\n"
                    "[channel3]\r\nKO_name=no_such_object\r\n");
    EXPECT_EQ(osz->descriptor(0).unit, u_speed);
    EXPECT_TRUE(osz->descriptor(0).is_signed);
    EXPECT_EQ(osz->descriptor(1).unit, u_curr);
    EXPECT_EQ(osz->descriptor(2).unit, u_none);  // a bit signal
    EXPECT_FALSE(osz->descriptor(2).is_signed);
    EXPECT_EQ(osz->descriptor(3).unit, 0);  // as it was
    EXPECT_FALSE(osz->descriptor(3).is_signed);
}

// Every value survives write and read, and lines the model does not own stay as they were.
TEST_F(OszFileTest, RoundTripKeepsEveryValueAndTheKeysOfOthers)
{
    // Lines the model does not know stand before, between and after its own: a comment, the
    // [Scope] section, an unknown key with a byte outside ASCII and a [channel9] section beyond
    // Count=4. Most settings differ from the defaults, so a value lost in writing would read back
    // differently.
    QByteArray text = QByteArray("; kept comment\r\n[Scope]\r\nWindowTop=12\r\ncb_chan_1=1\r\n[Main]\r\n")
                      + "Channels=4\r\nSamples=512\r\nTimescale=5\r\nCurrent_trigger=2\r\nRising=0\r\n"
                      + "Trig_Delay=-30\r\nTrig_Delay_perc=25\r\nmax_trig_delay=3\r\nTrig_Mode=2\r\nRunmode=7\r\n"
                      + "free_channel_nr=3\r\nosc_option_hlf=0\r\nunknown_key=\xC4 stays\r\n";
    // Each channel gets values of its own, for example the colours 1000 to 4000 and the masks F1
    // to F4, so that two channels exchanged by writer or reader cannot go unnoticed.
    for (int n = 1; n <= 4; ++n) {
        const QByteArray s = QByteArray::number(n);
        text += "stdsel_channel" + s + "=" + QByteArray::number(n - 1) + "\r\ncol_channel" + s + "="
                + QByteArray::number(n * 1000) + "\r\nscale_channel" + s + "=" + QByteArray::number(n)
                + "\r\noffs_channel" + s + "=" + QByteArray::number(n) + ".25\r\nfree_KO" + s + "="
                + QByteArray::number(3000 + n) + "\r\nfree_KOmask" + s + "=F" + s + "\r\nfree_KOsigned" + s + "=1\r\n";
    }
    // The unit forms a file may hold: a name, an empty value, a number and the name for no unit.
    text += "free_KOunit1=u_pos32\r\nfree_KOunit2=\r\nfree_KOunit3=10\r\nfree_KOunit4=u_none\r\n";
    text += "[Channel]\r\nCount=4\r\n" + k_signals;
    text += "[channel9]\r\nKO_name=unused_but_kept\r\n";
    auto first = read(text);
    first->set_free_kounit(3, 200);  // a code no table names

    ASSERT_TRUE(first->write_to_file());
    // A second model on the same folder sees nothing but the written file, so equality with the
    // first proves that the values went through it.
    TOszFile second(folder);
    second.read_from_file();
    // A code beyond the unit table reads back as an unknown name does: without unit.
    first->set_free_kounit(3, u_undefined);
    TOszFile::General a = first->general(), b = second.general();
    // What only the drive gives is not in the file.
    EXPECT_EQ(b.sample_time, 100u);
    // The comparison covers the whole record, sample_time included. It can match because the first
    // model was never given a sample time by a drive and so also stands at 100.
    EXPECT_EQ(a, b);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(first->channel(ch), second.channel(ch)) << ch;
    // Runs over the full table, not just the four signals in use: the descriptors beyond Count
    // must be at their defaults in both models.
    for (int d = 0; d < TOszFile::C_MAX_CHAN; ++d)
        EXPECT_EQ(first->descriptor(d), second.descriptor(d)) << d;
    EXPECT_EQ(second.get_free_kounit(0), u_pos32);
    EXPECT_EQ(second.get_free_kounit(1), u_undefined);
    EXPECT_EQ(second.get_free_kounit(2), 10);
    EXPECT_EQ(second.get_free_kounit(3), u_undefined);

    // The bytes are compared directly because reading through IniFile would hide the order of the
    // lines, their endings and the exact byte C4.
    const QByteArray written = read_file(path());
    EXPECT_TRUE(written.startsWith("; kept comment\r\n[Scope]\r\nWindowTop=12\r\ncb_chan_1=1\r\n[Main]\r\n"));
    EXPECT_TRUE(written.contains("unknown_key=\xC4 stays\r\n"));
    EXPECT_TRUE(written.contains("[channel9]\r\nKO_name=unused_but_kept\r\n"));
    // Either decimal separator is right, since the reader accepts both.
    EXPECT_TRUE(written.contains("offs_channel2=2.25\r\n") || written.contains("offs_channel2=2,25\r\n"));
    EXPECT_TRUE(written.contains("free_KOmask3=F3\r\n"));
    EXPECT_TRUE(written.contains("TrigBorder=7FFFFFFF\r\n"));  // only read, never written
}

// Another writer (the oscilloscope window) changes the file while the model holds it.
TEST_F(OszFileTest, WritingKeepsWhatOthersWroteSinceTheModelRead)
{
    auto osz = read(k_three_signals);
    // This second IniFile plays the other writer. It saves after the model has read, so its change
    // exists in the file but not in anything the model read. write_to_file must therefore put its
    // keys into the file as it is now.
    IniFile other(path());
    other.write_int("Scope", "cb_chan_2", 0);
    ASSERT_TRUE(other.save());
    osz->set_chan_color(1, 77);
    ASSERT_TRUE(osz->write_to_file());
    IniFile after(path());
    // The fallback 9 differs from the stored 0, so a lost key would be told apart from one holding
    // 0.
    EXPECT_EQ(after.read_int("Scope", "cb_chan_2", 9), 0);
    EXPECT_EQ(after.read_int("Main", "col_channel2"), 77);
}

// A failed write must be harmless: false is returned, a box names the settings file, and the old
// content is still there byte for byte. The changed colour makes sure that the new text would have
// differed.
TEST_F(OszFileTest, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    auto osz = read(k_three_signals);
    osz->set_chan_color(0, 5);
    fail_next_write_after(10);
    boxes.expect("settings file");
    EXPECT_FALSE(osz->write_to_file());
    EXPECT_EQ(read_file(path()), k_three_signals);
}

// The delay is kept as a time and the percentage is worked out again on writing. 25 ms are 25 % of
// the 100 ms screen but 12.5 % of the 200 ms screen; rounding a half to the even number gives 12,
// where rounding up would give 13.
TEST_F(OszFileTest, WritingAfterATimeScaleChangeGivesThePercentageOfTheNewScreen)
{
    auto osz = read("[Main]\r\nTimescale=3\r\nTrig_Delay_perc=25\r\n");
    EXPECT_DOUBLE_EQ(osz->get_delay_ms_field(), 25.0);  // a quarter of 10 x 10 ms
    osz->set_timescale(4);                                // 20 ms per division
    ASSERT_TRUE(osz->write_to_file());
    EXPECT_EQ(IniFile(path()).read_int("Main", "Trig_Delay_perc"), 12);  // 25 of 200 ms, 12.5 to even
    // Writing also updates the model, so file and model agree on the percentage afterwards.
    EXPECT_EQ(osz->get_delay_perc(), 12);
}

// Too large values meet two different answers. Channel count, sample count and offsets go to the
// nearest limit, while a signal index, colour, trigger mode or trigger channel out of range falls
// back to 0.
TEST_F(OszFileTest, SettersKeepTheirBoundsAndSetTheirGroupsFlag)
{
    TOszFile osz(folder);
    boxes.expect("tOszFile.set_max_channel: No. Oszi-Channels delimited to C_MAX_OSZI_CHAN!");
    osz.set_max_channel(5);
    EXPECT_EQ(osz.get_max_channel(), 3u);
    EXPECT_TRUE(osz.config_changed());
    // The flag is taken back so that the sample count has to raise it again by itself.
    osz.clear_config_changed();
    boxes.expect("tOszFile.set_anz_samples: Anz. Oszi-Samples delimited to C_ANZ_SAMPLES!");
    osz.set_anz_samples(40000);
    EXPECT_EQ(osz.get_anz_samples(), 32000u);
    EXPECT_TRUE(osz.config_changed());

    osz.set_chan_offset(1, 40);
    EXPECT_DOUBLE_EQ(osz.get_chan_offset(1), 32.0);
    osz.set_chan_offset(1, -40);
    EXPECT_DOUBLE_EQ(osz.get_chan_offset(1), -32.0);
    osz.set_chan_stdsel(2, 1);
    EXPECT_EQ(osz.get_chan_stdsel(2), 1u);
    osz.set_chan_stdsel(2, 2);  // above the highest descriptor index 1
    EXPECT_EQ(osz.get_chan_stdsel(2), 0u);
    osz.set_chan_color(0, -5);
    EXPECT_EQ(osz.get_chan_color(0), 0);
    osz.set_trig_mode(-1);
    EXPECT_EQ(osz.get_trig_mode(), 0);

    // The flag of a channel also for an unchanged value; other channels untouched.
    for (int ch = 0; ch < 4; ++ch)
        osz.clear_chan_changed(ch);
    // 0 is already the stored object number. The flag rises all the same, so a caller must not
    // read it as proof that the value differs.
    osz.set_free_ko(3, 0);
    EXPECT_TRUE(osz.chan_changed(3));
    EXPECT_FALSE(osz.chan_changed(0));

    osz.clear_trigger_changed();
    osz.set_trig_rising(false);
    EXPECT_TRUE(osz.trigger_changed());
    osz.clear_timebase_changed();
    osz.set_delay(12);
    EXPECT_TRUE(osz.timebase_changed());
    osz.clear_timebase_changed();
    // Sample time and delay limits are no settings of the user; taking them over leaves the time
    // base flag down.
    osz.set_sample_time(1000);
    osz.set_delay_limits(-5, 5);
    EXPECT_FALSE(osz.timebase_changed());

    // The trigger channel indexes the channel records; CH3 stays allowed with two channels.
    osz.set_max_channel(1);
    // The bound is the four channel records, not the channel count in use: with two channels index
    // 2 is accepted, and index 4, the first without a record, gives 0.
    osz.set_trig_channel(2);
    EXPECT_EQ(osz.get_trig_channel(), 2u);
    osz.set_trig_channel(4);
    EXPECT_EQ(osz.get_trig_channel(), 0u);

    // The page number and the request are kept apart; the flag tells whether the number still
    // waits to be taken.
    osz.request_page(5);
    EXPECT_TRUE(osz.page_requested());
    EXPECT_EQ(osz.get_requested_page(), 5);
    osz.clear_page_request();
    EXPECT_FALSE(osz.page_requested());
}

TEST_F(OszFileTest, RestoreBringsBackTheSavedStateAndKeepsTheWindowHandOvers)
{
    auto osz = read(k_three_signals);
    osz->set_chan_stdsel(0, 1);
    osz->set_trig_mode(2);
    osz->set_stdchan_triglevel(1, 1234);
    // The backup is taken after three edits. Restoring must bring back these edited values, 1, 2
    // and 1234, and not the ones in the file.
    osz->save_backup();
    const TOszFile::General saved = osz->general();

    osz->set_chan_stdsel(0, 3);
    osz->set_chan_offset(0, 3.0);
    osz->set_trig_mode(0);
    osz->set_timescale(9);
    osz->set_stdchan_triglevel(1, 99);
    osz->set_ctrl_ready(true);
    osz->request_page(4);
    // All flags are cleared so that the checks after the restore can see them rise.
    osz->clear_config_changed();
    osz->clear_timebase_changed();
    osz->clear_trigger_changed();
    for (int ch = 0; ch < 4; ++ch)
        osz->clear_chan_changed(ch);

    // Covers general settings, channel records and signal descriptors alike, and marks all groups
    // as changed so that users of the model take the old values over again.
    osz->restore_backup();
    EXPECT_EQ(osz->get_chan_stdsel(0), 1u);
    EXPECT_DOUBLE_EQ(osz->get_chan_offset(0), 1.0);
    EXPECT_EQ(osz->get_trig_mode(), 2);
    EXPECT_EQ(osz->get_timescale(), saved.timescale);
    EXPECT_EQ(osz->get_stdchan_triglevel(1), 1234);
    EXPECT_TRUE(osz->config_changed());
    EXPECT_TRUE(osz->timebase_changed());
    EXPECT_TRUE(osz->trigger_changed());
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_TRUE(osz->chan_changed(ch)) << ch;
    // The oscilloscope window waits on these; a Cancel must not take them back.
    EXPECT_TRUE(osz->get_ctrl_ready());
    EXPECT_TRUE(osz->page_requested());
    EXPECT_EQ(osz->get_requested_page(), 4);
}

TEST_F(OszFileTest, TriggerLevelInDisplayUnitsFollowsTheTriggerSignal)
{
    auto osz = read(k_three_signals);
    const double speed_factor = osz_units().get_factor(u_speed);
    osz->set_chan_stdsel(1, 1);  // speed on CH2
    osz->set_trig_channel(1);
    // The factor follows the signal recorded on the trigger channel: CH2 is that channel and shows
    // the speed. A stored level divided by it gives the displayed one; set_trig_level multiplies
    // and rounds to the nearest whole number.
    EXPECT_DOUBLE_EQ(osz->get_trig_factor(), speed_factor);
    EXPECT_DOUBLE_EQ(osz->get_trig_level(), 4096000 / speed_factor);
    osz->clear_trigger_changed();
    osz->set_trig_level(-250.0);
    EXPECT_TRUE(osz->trigger_changed());
    EXPECT_EQ(osz->get_stdchan_triglevel(1), static_cast<std::int32_t>(std::lround(-250.0 * speed_factor)));
    double lo = 0, hi = 0;
    EXPECT_TRUE(osz->get_trig_level_limits(lo, hi));
    // TrigBorder is 7FFFFFFF for the speed, so the raw range of 2147483647 to either side is
    // divided by the factor.
    EXPECT_DOUBLE_EQ(lo, -2147483647.0 / speed_factor);
    EXPECT_DOUBLE_EQ(hi, 2147483647.0 / speed_factor);
    std::int32_t small_step = 0, large_step = 0;
    // The steps come back as the file has them, in raw units; unlike the limits they are not
    // converted.
    EXPECT_TRUE(osz->get_trig_level_steps(small_step, large_step));
    EXPECT_EQ(small_step, 40960);
    EXPECT_EQ(large_step, 409600);
    EXPECT_EQ(osz->get_trig_level_unit(), " " + osz_units().get_unit_string(quantity_n));
    // The channel prefix is part of the text in the ordinary mode and is dropped in normal mode.
    EXPECT_EQ(osz->get_trig_text(), "CH2 Speed - actual value");
    osz->set_normal_mode(true);
    EXPECT_EQ(osz->get_trig_text(), "Speed - actual value");

    // A bit signal has no level.
    osz->set_chan_stdsel(1, 2);
    // False means that there is no range to offer; the outputs are still filled, with 0 and 1.
    EXPECT_FALSE(osz->get_trig_level_limits(lo, hi));
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 1.0);
    EXPECT_EQ(osz->get_trig_level_unit(), "");
    EXPECT_FALSE(osz->get_trig_level_steps(small_step, large_step));

    // The free object on an unsigned unit: the level is taken without sign.
    osz->set_chan_stdsel(1, 3);
    osz->set_free_kounit(1, u_perc);
    // For the free object the sign comes from the channel's own setting, not from the object
    // table.
    osz->set_free_kosigned(1, false);
    osz->set_trig_level(-10.0);
    // 10 percent are 10 x 655.36 = 6553.6, rounded to 6554. The minus sign is dropped because the
    // object is unsigned.
    EXPECT_EQ(osz->get_stdchan_triglevel(3), 6554);
    // The same stored bits are read twice: as unsigned they are 4294967295, as signed -1. Changing
    // the sign setting alone changes the displayed level.
    osz->set_stdchan_triglevel(3, -1);
    EXPECT_DOUBLE_EQ(osz->get_trig_level(), 4294967295.0 / 655.36);
    osz->set_free_kosigned(1, true);
    EXPECT_DOUBLE_EQ(osz->get_trig_level(), -1 / 655.36);
}

TEST_F(OszFileTest, SignalChosenFromWhatTheDriveReports)
{
    // Function 1 occurs three times: in descriptor 1 with the default mask FFFFFFFF, and in 4 and
    // 5 with the mask FF. This makes visible which match wins and whether the mask counts.
    const QByteArray six = "[Channel]\r\nCount=6\r\n" + k_signals
                           + "[channel4]\r\nFuncNr=1\r\nKoMask=FF\r\n[channel5]\r\nFuncNr=1\r\nKoMask=FF\r\n";
    auto osz = read(six);
    // Outside fixed-256 mode: the last descriptor of that function; none, or 0, gives 0.
    struct Case {
        std::int32_t value;
        std::uint32_t expected;
    };
    // Outside the fixed mode the mask is ignored and the last match wins, so function 1 gives 5.
    // Function 77 is in no descriptor and gives 0. The channel's flag rises in each case.
    for (const Case c : {Case{1, 5}, Case{11, 2}, Case{200, 3}, Case{0, 0}, Case{77, 0}}) {
        osz->clear_chan_changed(0);
        osz->set_chan_by_function(0, c.value, 0xFF);
        EXPECT_EQ(osz->get_chan_stdsel(0), c.expected) << c.value;
        EXPECT_TRUE(osz->chan_changed(0));
    }
    EXPECT_EQ(osz->get_chan_funcnr(0), 0);

    // Fixed-256 mode: function and mask must both match, the last descriptor is not searched,
    // no match gives the free entry (3 here), and the free entry stays.
    auto fixed = read("[Main]\r\nfree_channel_nr=3\r\n" + six);
    fixed->set_fixed256(true);
    // Descriptor 5 would match as well but, being the last, is left out, so 4 is chosen. With the
    // mask FFFFFFFF the same function leads to 1, and with 0F to the free entry.
    fixed->set_chan_by_function(0, 1, 0xFF);
    EXPECT_EQ(fixed->get_chan_stdsel(0), 4u);
    fixed->set_chan_by_function(1, 1, 0xFFFFFFFF);
    EXPECT_EQ(fixed->get_chan_stdsel(1), 1u);
    fixed->set_chan_by_function(2, 1, 0x0F);
    EXPECT_EQ(fixed->get_chan_stdsel(2), 3u);
    // The same function and mask gave 4 for channel 0. Channel 2 already stands on the free entry
    // and is not moved away from it.
    fixed->set_chan_by_function(2, 1, 0xFF);
    EXPECT_EQ(fixed->get_chan_stdsel(2), 3u);
    // The free entry records the channel's own object and mask.
    fixed->set_free_ko(2, 0x0C10);
    // In fixed mode a channel on the free entry answers with its own object number; outside it,
    // the function of the entry itself, 200, is given.
    EXPECT_EQ(fixed->get_chan_funcnr(2), 0x0C10);
    EXPECT_EQ(fixed->get_chan_funcnr(0), 1);
    EXPECT_EQ(fixed->get_chan_komask(0), 0xFFu);
}

// Each channel stores a free unit and sign, but they count only while its signal is the free
// entry. On descriptor 2 the stored volt is ignored and the bit signal's own data apply; on
// descriptor 3 unit and sign come from the channel and the index range from the descriptor.
TEST_F(OszFileTest, ChannelShowsTheFreeObjectsUnitOnlyWhenItRecordsTheFreeObject)
{
    auto osz = read(k_three_signals);
    osz->set_free_kounit(0, u_volt);
    osz->set_free_kosigned(0, true);
    osz->set_chan_stdsel(0, 2);
    EXPECT_FALSE(osz->chan_shows_free_object(0));
    EXPECT_EQ(osz->get_chan_unit(0), u_none);
    EXPECT_TRUE(osz->get_chan_digital(0));
    osz->set_chan_stdsel(0, 3);
    EXPECT_TRUE(osz->chan_shows_free_object(0));
    EXPECT_EQ(osz->get_chan_unit(0), u_volt);
    EXPECT_TRUE(osz->get_chan_signed(0));
    EXPECT_EQ(osz->get_chan_funcnr(0), 200);
    EXPECT_EQ(osz->get_chan_name(0), "Freely selectable communication object");
    EXPECT_EQ(osz->get_chan_maxindex(0), 27);
    EXPECT_EQ(osz->get_chan_minindex(0), -27);
}

TEST_F(OszFileTest, ScaleOfAChannelMovesItsSignalsCurrentScale)
{
    auto osz = read(k_three_signals);
    osz->set_chan_stdsel(0, 1);
    // The channel holds a copy of the signal's scale index, so it must be taken after a signal is
    // chosen. Indexes run in steps of 1, 2, 5 with three to a decade: 0 is 1, 3 is 10, 9 is 1000,
    // and -1 is 0.5.
    osz->take_stdchan_scale(0);
    EXPECT_EQ(osz->get_chan_scaleindex(0), 9);
    EXPECT_DOUBLE_EQ(osz->get_chan_scale(0), 1000.0);
    // Goes through to the signal: the new index is stored in descriptor 1, the channel's copy
    // follows.
    osz->set_chan_scale(0, 0.5);
    EXPECT_EQ(osz->descriptor(1).CurIndex, -1);
    EXPECT_EQ(osz->get_chan_scaleindex(0), -1);
    EXPECT_DOUBLE_EQ(osz->get_stdchan_aktscale(1), 0.5);

    boxes.expect("tOszFile.set_stdchan_aktindex: Index delimited to MinIndex!");
    // 0.01 would be index -6, two decades below 1. The speed allows -3 at the least, so it stops
    // at 0.1 with a message.
    osz->set_chan_scale(0, 0.01);
    EXPECT_EQ(osz->get_chan_scaleindex(0), -3);
    boxes.expect("tOszFile.set_stdchan_aktindex: Index delimited to MaxIndex!");
    osz->set_stdchan_aktindex(1, 20);
    EXPECT_EQ(osz->descriptor(1).CurIndex, 12);
    boxes.expect("TOszFile.set_stdchan_aktscale: Ungültiger Skalierungwert.");
    // 3 is not in the series of steps. The message appears and the index stays at 12.
    osz->set_chan_scale(0, 3.0);
    EXPECT_EQ(osz->descriptor(1).CurIndex, 12);
}

TEST_F(OszFileTest, ScaleCaptionsByScaleAndSignal)
{
    auto osz = read(k_three_signals);
    const QString speed = osz_units().get_unit_string(quantity_n);
    struct Case {
        std::uint32_t signal;
        std::int32_t index;
        QString expected;
    };
    // Whole scales are shown without decimals, those below 1 with four. A signal without unit
    // leaves just the space before "/div".
    const Case cases[] = {
        {1, 9, "1000 " + speed + "/div"},  {1, 0, "1 " + speed + "/div"},  {1, -1, "0.5000 " + speed + "/div"},
        {1, -3, "0.1000 " + speed + "/div"}, {2, 0, "1 /div"},              {3, -2, "0.2000 /div"},
        {3, -7, "0.0050 /div"},
    };
    for (const Case& c : cases) {
        osz->set_chan_stdsel(0, c.signal);
        // The index is set on the signal and then copied to the channel; without the second call
        // the caption would still use the old copy.
        osz->set_stdchan_aktindex(static_cast<int>(c.signal), c.index);
        osz->take_stdchan_scale(0);
        QString expected = c.expected;
        EXPECT_EQ(osz->get_scale_text(0), expected.replace('.', QLocale().decimalPoint())) << c.index;
    }
    // A bit signal below 1 shows two decimals.
    auto digital = read("[Channel]\r\nCount=2\r\n[channel1]\r\nTrigDigital=2\r\nMinIndex=-3\r\nCurIndex=-1\r\n");
    // The index -1 stands for 0.5 here too; being a bit signal, it is shown as 0.50 rather than
    // 0.5000.
    digital->set_chan_stdsel(0, 1);
    digital->take_stdchan_scale(0);
    EXPECT_EQ(digital->get_scale_text(0), QString("0.50 /div").replace('.', QLocale().decimalPoint()));
}

// The shipped file names only objects of the object table and texts that exist.
TEST_F(OszFileTest, ShippedFileReadsWithoutComplaint)
{
    // The test reads a copy in the temporary directory, since the model takes its file from the
    // folder it was given.
    ASSERT_TRUE(QFile::copy(source_data_dir() + "/oszi20.ini", path()));
    TOszFile osz(folder);
    osz.read_from_file();
    EXPECT_EQ(osz.get_max_channel(), 3u);
    EXPECT_GE(osz.get_max_stdchan(), 10u);
    EXPECT_EQ(osz.descriptor(0).FuncNr, 0);
    int free_entries = 0;
    for (int d = 0; d <= static_cast<int>(osz.get_max_stdchan()); ++d) {
        const TStd_channel_descriptor& desc = osz.descriptor(d);
        // Each signal in use needs a caption in the loaded language, neither empty nor a mere "*".
        EXPECT_FALSE(get_text(desc.StrNr).isEmpty()) << d;
        EXPECT_NE(get_text(desc.StrNr), "*") << d;
        // The scale the file starts with must lie inside the limits of its own signal.
        EXPECT_LE(desc.MinIndex, desc.CurIndex) << d;
        EXPECT_LE(desc.CurIndex, desc.MaxIndex) << d;
        // Exactly one entry may carry the free function, and free_channel_nr must point to it.
        // Descriptor 0 stands for no signal, so it alone may lack an object name besides the free
        // entry.
        if (desc.FuncNr == TOszFile::func_free_object) {
            ++free_entries;
            EXPECT_EQ(d, osz.get_free_channel_nr());
        } else if (d > 0) {
            EXPECT_FALSE(desc.KO_name.isEmpty()) << d;
        }
    }
    EXPECT_EQ(free_entries, 1);
    // Reading the file also takes the scale of each selected signal into its channel, with no
    // extra call.
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(osz.get_chan_scaleindex(ch), osz.descriptor(static_cast<int>(osz.get_chan_stdsel(ch))).CurIndex) << ch;
}

}  // namespace
}  // namespace tvx::test
