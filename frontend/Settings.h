#pragma once
// Settings of this installation that the connection file does not hold:
// where the stand-alone database is and how it is reached, the text of the
// PAF rows' CRIPT column, and the database password, which comes from a
// protected place and never from DB.ini or the code.
//
// They are read from "<root>/pdv.ini", section [PDV] (root as in
// core::RootFolder()):
//   LocalDatabase = stand-alone database file (default: the mapped
//                   C:\KROV\SP4.FDB)
//   LocalPort     = port of the workstation's Firebird server (empty: the
//                   server's default port)
//   Embedded      = 1: stand-alone mode opens the file with Firebird's
//                   embedded engine, without a server
//   LocalIP       = the workstation's address, overriding the look-up
//   CriptText     = text of the PAF rows' CRIPT column, at most
//                   CriptTextMaximo characters (what the column holds)
//   EcfSimulador  = folder of the fiscal-printer simulators (default: the
//                   mapped C:\KROV\ECF_SIMULADOR)
//   PasswordFile  = file holding the database password (default
//                   "<root>/db-password"); it must be readable by its
//                   owner only
// The environment variable PDV_DB_PASSWORD, when set, gives the password
// instead of the file.
#include <functional>
#include <string>

namespace frontend {

// Characters the CRIPT columns of the PAF rows hold.
inline constexpr int CriptTextMaximo = 255;

struct TPdvSettings {
    std::string LocalDatabase;
    std::string LocalPort;
    bool Embedded = false;
    std::string LocalIP;
    std::string CriptText;
    std::string PasswordFile;
    // Gives the database password when a connection is made.
    std::function<std::string()> PasswordSource;

    // Reads "<root>/pdv.ini" and applies LocalIP to the address look-up.
    // A value the database cannot store (a CriptText longer than the
    // column holds) raises core::EConvertError naming the file and the
    // key, before anything is printed.
    static TPdvSettings Load();
    static std::string FileName();

    // The Database value of a stand-alone connection for the given local
    // address: "address[/port]:file", or the file alone on the embedded
    // engine.
    std::string StandAloneDatabase(const std::string& localAddress) const;
};

// The password from PDV_DB_PASSWORD, else from the file. A file that group
// or others may read or write is refused (EFileError), as is one that
// cannot be read; a missing file gives an empty password (the embedded
// engine needs none). A single trailing line break is dropped.
std::string ReadProtectedPassword(const std::string& passwordFile);

} // namespace frontend
