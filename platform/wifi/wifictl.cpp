// wifictl: changes the networks the simulated Wi-Fi card has in range.
//   wifictl [--root DIR] show | card NAME MAC
//           | add SSID MAC RSSI [PRIVACY [infrastructure|adhoc [IP MASK GATEWAY [PASSPHRASE]]]]
//           | remove SSID | rssi SSID DBM | clear | preferred
// An empty SSID ("") is a network that hides its name. Exit code 1 on a refused command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WifiRadio.h"
#include "core/TerminalRoot.h"

namespace {
int Usage()
{
    // Returning 1 here makes every refused command exit with 1 through main's return.
    std::fputs("usage: wifictl [--root DIR] show | card NAME MAC | add SSID MAC RSSI [PRIVACY [infrastructure|adhoc"
               " [IP MASK GATEWAY [PASSPHRASE]]]]\n               | remove SSID | rssi SSID DBM | clear | preferred\n",
               stderr);
    return 1;
}

void Show(const WifiScenery& scenery)
{
    // Each network is printed, marked "keyed" only when it has a pass phrase; the last line shows
    // the current link as up or still connecting.
    std::printf("card %ls %s\n", scenery.card.name.c_str(), FormatMac(scenery.card.mac).c_str());
    for (const WifiNetwork& n : scenery.networks)
        std::printf("network \"%s\" %s %d dBm privacy %d %s %s/%s via %s%s\n", n.ssid.c_str(),
                    FormatMac(n.mac).c_str(), n.rssi, n.bPrivacy ? 1 : 0, n.bInfrastructure ? "infrastructure" : "adhoc",
                    n.ip.c_str(), n.mask.c_str(), n.gateway.c_str(), n.passPhrase.empty() ? "" : " keyed");
    const WifiLink link = CurrentLink(scenery);
    if (link.bAssociated) std::printf("joined \"%s\" %s\n", link.network.ssid.c_str(), link.bUp ? "up" : "connecting");
}

WifiNetwork* Find(WifiScenery& scenery, const std::string& ssid)
{
    // Returns the first network with that name, so "" finds the first hidden one.
    for (WifiNetwork& n : scenery.networks)
        if (n.ssid == ssid) return &n;
    return nullptr;
}
}

int main(int argc, char** argv)
{
    int i = 1;
    // --root is taken only as the first argument and only when a value follows it; otherwise
    // "--root" is read as the command and refused.
    if (i + 1 < argc && std::strcmp(argv[i], "--root") == 0) {
        UseTerminalRoot(argv[i + 1]);
        i += 2;
    }
    if (i >= argc) return Usage();
    const std::vector<std::string> args(argv + i, argv + argc);
    // Every change rewrites the whole scenery that is loaded here.
    WifiScenery scenery = LoadWifiScenery();
    const std::string& command = args[0];
    if (command == "show" && args.size() == 1) {
        Show(scenery);
        return 0;
    }
    if (command == "preferred" && args.size() == 1) {
        // Prints nothing and still exits with 0 when no list is stored or the stored list cannot
        // be read.
        if (const std::optional<WifiConfigList> list = LoadPreferredList(scenery.card.name))
            for (const WZC_WLAN_CONFIG& config : list->configs)
                std::printf("\"%.*s\"\n", int(config.ssidLength), reinterpret_cast<const char*>(config.ssid));
        return 0;
    }
    if (command == "card" && args.size() == 3) {
        const std::optional<MacAddress> mac = ParseMac(args[2]);
        if (!mac || args[1].empty() || args[1].size() > 32) return Usage();
        // The name must be 1 to 32 characters; each byte is widened into the wide name.
        scenery.card.name.assign(args[1].begin(), args[1].end());
        scenery.card.mac = *mac;
    } else if (command == "add" && (args.size() == 4 || args.size() == 5 || args.size() == 6 || args.size() == 9 ||
                                  args.size() == 10)) {
        // The argument count includes the command, so 4, 5, 6, 9 and 10 are accepted; 7 and 8 are
        // not, because the address, mask and gateway come as a triple.
        WifiNetwork network;
        const std::optional<MacAddress> mac = ParseMac(args[2]);
        // Tab, CR and LF are refused because the scenery file is made of tab-separated lines.
        if (!mac || args[1].size() > 32 || args[1].find_first_of("\t\r\n") != std::string::npos) return Usage();
        network.ssid = args[1];
        network.mac = *mac;
        network.rssi = std::atoi(args[3].c_str());
        // Only "1" turns privacy on.
        if (args.size() >= 5) network.bPrivacy = args[4] == "1";
        if (args.size() >= 6) {
            if (args[5] != "infrastructure" && args[5] != "adhoc") return Usage();
            network.bInfrastructure = args[5] == "infrastructure";
        }
        if (args.size() >= 9) {
            network.ip = args[6];
            network.mask = args[7];
            network.gateway = args[8];
        }
        if (args.size() == 10) network.passPhrase = args[9];
        // A network with a known name is replaced where it stands; hidden networks are always
        // appended, so there can be several of them.
        if (WifiNetwork* pOld = Find(scenery, network.ssid); pOld && !network.ssid.empty()) *pOld = network;
        else scenery.networks.push_back(network);
    } else if (command == "remove" && args.size() == 2) {
        // Removes every match, which for "" means every hidden network; removing a name that is
        // not there is not an error.
        std::erase_if(scenery.networks, [&](const WifiNetwork& n) { return n.ssid == args[1]; });
    } else if (command == "rssi" && args.size() == 3) {
        WifiNetwork* pNetwork = Find(scenery, args[1]);
        // An unknown name is refused with exit 1.
        if (pNetwork == nullptr) return Usage();
        pNetwork->rssi = std::atoi(args[2].c_str());
    } else if (command == "clear" && args.size() == 1) {
        scenery.networks.clear();
    } else {
        return Usage();
    }
    // On a failed write the tool prints an error and exits with 1.
    if (!SaveWifiScenery(scenery)) {
        std::fputs("error: the scenery could not be written\n", stderr);
        return 1;
    }
    return 0;
}
