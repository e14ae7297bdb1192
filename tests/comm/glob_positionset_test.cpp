// The global state with the communication layer's position-set list: every setting is read
// into its field at the start and written back at exit, the highest position set from the
// list.
#include "comm/positionset.h"
#include "core/glob.h"
#include "core/globservices.h"
#include "core/glob_testkit.h"
#include "core/inifile.h"

#include <gtest/gtest.h>

namespace {

// Runs one settings file through a whole lifetime of the global state. The file is written first,
// a TGlob built on the same folder must show each checked entry in its field, and some fields are
// then changed. Once the object is gone, the file is read afresh to see which changes reached it
// and which entries kept their old text.
TEST_F(GlobTest, SettingsAreReadIntoTheFieldsAndWrittenBackAtExit)
{
    // Must exist before TGlob is constructed, because the fields are checked straight after
    // construction. Keys left out, such as men_p_q_act, exercise the defaults.
    write("kxe.ini",
          "[Optionen]\nRS232_IMMEDIATE2=0\nexit_dlg=0\nCOM-PORT=4\nBAUDRATE_PREF=$E100\nUSB-DELAY=200\n"
          "TOP_MAIN=-5\nLEFT_MAIN=20\nHEIGHT_MAIN=480\nWIDTH_MAIN=640\nWINSTATE=2\ndrehmoment_nm=0\n"
          "i_t2_t4=1\nanamon_hex_1=7\nFREEAD=11\ncopy_src=12\ncopy_dst=13\nstatus_expand=1\n"
          "[Istwerte]\nmen_rpos=1\nmen_zwikreis=1\n"
          "[Diverses]\nwarn_commiss=0\n"
          "[ExitQueryDlg]\ncb_para_servo.Checked=1\n"
          "[print]\nmain_top=33\nmain_left=44\n"
          "[Path]\nFirmware=/srv/firmware\n"
          "[Bitanzeige]\nb_stat_ioh=1\nb_bin=1\ni_spy_comm_obj=$20\n"
          "[VRQ]\npath_uedit=/opt/edit\n"
          "[testconfig]\nl_dev_prod_date=20240102\n"
          "[scale_amon]\nu_speed=2,5\nu_accel=1.25\nu_time=x\n");
    {
        // The enclosing block bounds the life of g: its destruction at the closing brace is the
        // exit whose writes are checked below.
        TGlobFactory f = factory();
        // The list is built on g.ini_name, so it shares the settings file with g.
        f.position_set = [](TGlob& g) { return std::make_shared<TPosition_set>(g.ini_name); };
        TGlob g(f, folder);
        ASSERT_NE(g.position_set, nullptr);
        // The key's number counts from one: RS232_IMMEDIATE2=0 clears index 1, and the three
        // absent keys default to true.
        EXPECT_EQ(g.rs232_immediate, (std::array<bool, 4>{true, false, true, true}));
        EXPECT_FALSE(g.exit_dlg);
        EXPECT_EQ(g.com_port, "4");
        // A leading $ marks hexadecimal: $E100 is 14 * 4096 + 256 = 57600.
        EXPECT_EQ(g.baudrate_pref, 57600);
        EXPECT_EQ(g.usb_delay, 200);
        EXPECT_EQ(g.main_top, -5);
        EXPECT_EQ(g.main_winstate, 2);
        EXPECT_FALSE(g.phys_units_neu->get_drehmoment_nm());
        EXPECT_TRUE(g.ramp_switches[4]);
        EXPECT_TRUE(g.get_ana_hexdisplay(1));
        EXPECT_TRUE(g.actual_value_menu[TGlob::ai_rpos]);
        EXPECT_TRUE(g.actual_value_menu[TGlob::ai_zwikreis]);
        EXPECT_FALSE(g.actual_value_menu[TGlob::ai_p_q_act]);
        EXPECT_FALSE(g.get_warn_commiss());
        EXPECT_TRUE(g.exit_query_checks.drive);
        EXPECT_EQ(g.print_position.top, 33);
        EXPECT_EQ(g.firmware_folder, "/srv/firmware");
        EXPECT_TRUE(g.bit_display_options.rows[18]);
        EXPECT_TRUE(g.bit_display_options.b_bin);
        EXPECT_EQ(g.bit_display_options.i_spy_comm_obj, 32);
        EXPECT_EQ(g.vrq_path_uedit, "/opt/edit");
        EXPECT_EQ(g.testconfig[5], 20240102);
        EXPECT_EQ(g.freead, 11);
        // Both decimal separators are accepted, the comma in 2,5 and the point in 1.25.
        EXPECT_DOUBLE_EQ(g.scale_amon->getscale(u_speed), 2.5);
        EXPECT_DOUBLE_EQ(g.scale_amon->getscale(u_accel), 1.25);
        // Text that is not a number, here x, gives 0.0.
        EXPECT_DOUBLE_EQ(g.scale_amon->getscale(u_time), 0.0);

        // What the run changes goes back at exit.
        g.toggle_warn_commiss();
        g.phys_units_neu->set_drehmoment_nm(true);
        g.actual_value_menu[TGlob::ai_p_q_act] = true;
        g.main_width = 1024;
        g.exit_query_checks.file = true;
        g.bit_display_options.i_spy_comm_obj = 300;
        link->pos_max = 17;
        // Not written at exit: changed only by their own operations.
        g.com_port = "9";
        g.set_baudrate_pref(115200);
    }
    // Opened only after the block has ended; an earlier read would miss what g writes on
    // destruction.
    const IniFile w(path("kxe.ini"));
    EXPECT_EQ(w.read_string("Diverses", "warn_commiss"), "1");
    EXPECT_EQ(w.read_string("Optionen", "drehmoment_nm"), "1");
    EXPECT_EQ(w.read_string("Istwerte", "men_p_q_act"), "1");
    EXPECT_EQ(w.read_string("Istwerte", "men_rpos"), "1");
    EXPECT_EQ(w.read_string("Optionen", "WIDTH_MAIN"), "1024");
    EXPECT_EQ(w.read_string("Optionen", "TOP_MAIN"), "-5");
    EXPECT_EQ(w.read_string("ExitQueryDlg", "cb_para_file.Checked"), "1");
    // Written in decimal, although the file first held this entry as $20.
    EXPECT_EQ(w.read_string("Bitanzeige", "i_spy_comm_obj"), "300");
    EXPECT_EQ(w.read_string("Optionen", "pos_max_value"), "17");
    // The flag was read from 7, as any such nonzero value counts as set here, and comes back
    // normalised to 1.
    EXPECT_EQ(w.read_string("Optionen", "anamon_hex_1"), "1");
    EXPECT_EQ(w.read_string("Optionen", "copy_dst"), "13");
    EXPECT_EQ(w.read_string("testconfig", "l_dev_prod_date"), "20240102");
    EXPECT_EQ(w.read_string("Optionen", "COM-PORT"), "4");
    // Still the original hexadecimal text, so neither set_baudrate_pref(115200) nor the exit
    // touched this entry.
    EXPECT_EQ(w.read_string("Optionen", "BAUDRATE_PREF"), "$E100");
    EXPECT_EQ(w.read_string("Path", "Firmware"), "/srv/firmware");
}

}  // namespace
