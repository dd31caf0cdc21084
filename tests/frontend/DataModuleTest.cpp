// TDM and TDMC without a database: the DBXIP file, the timer, the stored
// procedure names, the dataset groups, and the ICMP echo.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "core/IniFile.h"
#include "frontend/U_DM.h"
#include "frontend/U_DMC.h"
#include "platform/net/Net.h"

using namespace pdvtest;

TEST(DataModule, DbxipDefaultIsWrittenOnACleanMachine) {
    TempRoot root;
    frontend::TDM dm;
    dm.DataModuleCreate();
    EXPECT_EQ(dm.DBXIP, "127.0.0.1");
    // Reading the file back shows that the default reached the disk and not just the DBXIP field.
    core::TIniFile ini(root.Map("C:\\KROV\\DBXIP.Ini"));
    EXPECT_EQ(ini.ReadString("ATIVA", "DBXIP", ""), "127.0.0.1");
}

TEST(DataModule, DbxipKeepsTheValueInTheFile) {
    TempRoot root;
    WriteFile(root.Map("C:\\KROV\\DBXIP.Ini"), "[ATIVA]\nDBXIP=192.168.0.9\n");
    frontend::TDM dm;
    dm.DataModuleCreate();
    EXPECT_EQ(dm.DBXIP, "192.168.0.9");
    // The whole text is compared, so even a rewrite that kept the value but changed the layout
    // would fail.
    EXPECT_EQ(ReadFile(root.Map("C:\\KROV\\DBXIP.Ini")), "[ATIVA]\nDBXIP=192.168.0.9\n");
}

TEST(DataModule, TimerSwitchesItselfOff) {
    frontend::TDM dm;
    dm.Timer1.Enabled = true;
    // The handler is called directly, so no event loop or waiting is needed.
    dm.Timer1Timer();
    EXPECT_FALSE(dm.Timer1.Enabled);
}

TEST(DataModule, StoredProceduresAreOnTheConnectionWithTheirDatabaseNames) {
    frontend::TDM dm;
    const auto procs = dm.StoredProcs();
    EXPECT_EQ(procs.size(), 28u);
    for (auto* p : procs)
        EXPECT_EQ(p->SQLConnection, &dm.SQLC) << p->Name;
    EXPECT_EQ(dm.SPC_IVendas.StoredProcName(), "IVENDAS");
    EXPECT_EQ(dm.SPC_R06.StoredProcName(), "R06");
    EXPECT_EQ(dm.SPC_R07.StoredProcName(), "R07");
    EXPECT_EQ(dm.SPC_PAG_NF.StoredProcName(), "PAG_NF");
    EXPECT_EQ(procs.front()->Name, "SPC_Baixa");
    EXPECT_EQ(procs.back()->Name, "SPC_CANC_NFE");
}

TEST(DataModule, DatasetGroupsAreChained) {
    frontend::TDM dm;
    // The groups are wired to the connection inside dm, so dm is declared first and destroyed
    // last.
    frontend::TDMC dmc(dm);
    // Each group runs from query to provider to client dataset to data source. Addresses are
    // compared, so a link to another group's object fails.
    EXPECT_EQ(dmc.SQLD_Acesso.SQLConnection, &dm.SQLC);
    EXPECT_EQ(dmc.DTSP_Acesso.DataSet, &dmc.SQLD_Acesso);
    EXPECT_EQ(dmc.CDS_Acesso.Provider, &dmc.DTSP_Acesso);
    EXPECT_EQ(dmc.Dts_Acesso.DataSet, &dmc.CDS_Acesso);
    EXPECT_EQ(dmc.DSP_Cupom.DataSet, &dmc.SQLD_Cupom);
    EXPECT_EQ(dmc.Dts_CIEE.DataSet, &dmc.CDS_CNIEE);
    EXPECT_EQ(dmc.SQLD_Exclui.SQLConnection, &dm.SQLC);
    EXPECT_EQ(dmc.ClientDataSets().size(), 24u);

    const auto acesso = frontend::TDMC::AcessoFields();
    ASSERT_EQ(acesso.size(), 108u);
    // SENHA, USUARIO and LOJA sit between A44 and A45. Up to A44, field An is at index n-1; from
    // A45 on it is at n+2, so A105 is at 107 and the total is 108.
    EXPECT_EQ(acesso[0].Name, "A1");
    EXPECT_EQ(acesso[43].Name, "A44");
    EXPECT_EQ(acesso[44].Name, "SENHA");
    EXPECT_EQ(acesso[45].Name, "USUARIO");
    EXPECT_EQ(acesso[46].Name, "LOJA");
    EXPECT_EQ(acesso[47].Name, "A45");
    EXPECT_EQ(acesso[107].Name, "A105");
    // The access query takes the user name and the code, in this order.
    ASSERT_EQ(dmc.SQLD_Acesso.Params.Count(), 2);
    EXPECT_EQ(dmc.SQLD_Acesso.Params[0].Name, "USUARIO");
    EXPECT_EQ(dmc.SQLD_Acesso.Params[1].Name, "SENHA");
    EXPECT_EQ(dmc.CDS_CadLOJA.FieldDefs.size(), 48u);
    // The field name is checked letter for letter as it is spelled here.
    EXPECT_EQ(dmc.CDS_Filtro_Estoque.FieldDefs.at(6).Name, "COD_FABLICANTE");
}

// ------------------------------------------------------------ ICMP echo

TEST(PingIp, LoopbackAnswers) {
    frontend::TDM dm;
    try {
        EXPECT_TRUE(dm.pingIp("127.0.0.1"));
    } catch (const platform::ENetError& e) {
        GTEST_SKIP() << "no ICMP socket allowed here: " << e.what();
    }
}

TEST(PingIp, UnresolvableHostRaises) {
    frontend::TDM dm;
    // The .invalid domain is reserved and never resolves. Failing to resolve raises, while a
    // missing reply only gives false.
    EXPECT_THROW(dm.pingIp("host.invalid"), platform::ENetError);
    EXPECT_THROW(dm.pingIp(""), platform::ENetError);
}

TEST(PingIp, NoReplyWithin500MillisecondsIsFalse) {
    // A private network namespace on a thread of our own, where the
    // loopback is up but ignores echo requests: nothing leaves the machine
    // and the rest of the system is not touched.
    std::string skip, failure;
    // Starts as true so that a ping that never ran cannot pass for one without a reply. The worker
    // writes these variables and the test reads them only after join, so no lock is needed.
    bool result = true;
    long elapsedMs = 0;
    std::thread worker([&] {
        char before[64] = {}, after[64] = {};
        // thread-self is used because self would name the main thread's namespace. readlink adds
        // no terminator, so the last byte of the zeroed buffer is kept free.
        if (::readlink("/proc/thread-self/ns/net", before, sizeof before - 1) < 0) {
            skip = "cannot read the network namespace";
            return;
        }
        // Moves only the calling thread and usually needs privileges, so a refusal skips the test.
        if (::unshare(CLONE_NEWNET) != 0) {
            skip = std::string("no network namespace for this test: ") + std::strerror(errno);
            return;
        }
        ::readlink("/proc/thread-self/ns/net", after, sizeof after - 1);
        // Equal links would mean the thread is still in the machine's own namespace, where the
        // steps below would change real settings.
        if (std::strcmp(before, after) == 0) {
            failure = "unshare did not change the namespace";
            return;
        }
        // The socket is only a handle for the ioctl calls. Loopback starts down in a new
        // namespace, and its flags are read first so that setting IFF_UP keeps the others.
        int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        ::ioctl(s, SIOCGIFFLAGS, &ifr);
        ifr.ifr_flags |= IFF_UP;
        if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) {
            ::close(s);
            skip = "cannot bring the loopback up";
            return;
        }
        ::close(s);
        int fd = ::open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY);
        if (fd < 0 || ::write(fd, "1", 1) != 1) {
            if (fd >= 0)
                ::close(fd);
            skip = "cannot switch echo replies off in the namespace";
            return;
        }
        ::close(fd);
        // An exception leaving the thread function would end the process, so it is turned into a
        // skip reason.
        try {
            frontend::TDM dm;
            const auto start = std::chrono::steady_clock::now();
            result = dm.pingIp("127.0.0.1");
            elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count();
        } catch (const std::exception& e) {
            skip = std::string("no ICMP socket: ") + e.what();
        }
    });
    worker.join();
    // Skip and fail macros only return from the function they stand in, so the worker's outcome is
    // reported here, failure first.
    if (!failure.empty())
        FAIL() << failure;
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_FALSE(result);
    // The margin below 500 allows for timer rounding, while an immediate false still fails.
    EXPECT_GE(elapsedMs, 450);
}

TEST(LocalAddress, OverrideSettingWins) {
    platform::SetLocalIPv4Override("10.20.30.40");
    EXPECT_EQ(platform::GetLocalIPv4(), "10.20.30.40");
    // The override outlives this test unless cleared, and clearing it brings back the machine's
    // own address.
    platform::SetLocalIPv4Override("");
    const std::string ip = platform::GetLocalIPv4();
    int parts = 0;
    // Each comparison adds 0 or 1; a dotted IPv4 address has three dots.
    for (char c : ip)
        parts += c == '.';
    EXPECT_EQ(parts, 3) << ip;
    const uint8_t bytes[4] = {10, 0, 0, 255};
    EXPECT_EQ(platform::FormatIPv4(bytes), "10.0.0.255");
}
