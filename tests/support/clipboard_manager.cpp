// SPDX-License-Identifier: MIT
// A stand-in for a desktop's clipboard manager, after the freedesktop clipboard-manager convention:
//   clipboard_manager RECORD-FOLDER [--refuse | --dawdle]
// It owns CLIPBOARD_MANAGER. Asked for SAVE_TARGETS by a program that is about to quit, it fetches the
// targets that program names (all of CLIPBOARD's targets when it names none), records them in RECORD-FOLDER
// (their names in the file TARGETS, one a line, and each value in a file named after its target, with "_"
// for "/"), takes CLIPBOARD over and answers. From then on it serves the saved values to whoever pastes, as a real
// manager does. With --refuse it answers every SAVE_TARGETS with a refusal and saves nothing, as a manager
// short of room or set to keep nothing does. With --dawdle it answers no SAVE_TARGETS: it asks CLIPBOARD for
// its targets every two seconds from then on, and never for the text, as a manager caught in a loop does.
// "ready" on standard output says that it owns CLIPBOARD_MANAGER.

#include "tests/support/xcb_client.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

enum class Mode { Save, Refuse, Dawdle };

class Manager {
public:
    Manager(std::filesystem::path record, Mode mode) : record_(std::move(record)), mode_(mode) {
        xcb_set_selection_owner(x_.connection(), x_.window(), manager_, XCB_CURRENT_TIME);
        Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            x_.connection(), xcb_get_selection_owner(x_.connection(), manager_), nullptr));
        if (!owner || owner->owner != x_.window())
            throw std::runtime_error("cannot own CLIPBOARD_MANAGER");
    }

    void Run() {
        for (;;) {
            Event event;
            if (!pending_.empty()) {
                event = std::move(pending_.front());
                pending_.pop_front();
            } else {
                event.reset(xcb_wait_for_event(x_.connection()));
            }
            if (!event)
                throw std::runtime_error("the display connection broke");
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST)
                Request(reinterpret_cast<const xcb_selection_request_event_t&>(*event));
            else if (type == XCB_SELECTION_CLEAR)
                saved_.clear(); // another program copied something: that is what CLIPBOARD holds now
        }
    }

private:
    void Request(const xcb_selection_request_event_t& request) {
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.selection == manager_ && request.target == saveTargets_ && mode_ == Mode::Dawdle)
            return Dawdle();
        if (request.selection == manager_ && request.target == saveTargets_)
            return Answer(request, mode_ == Mode::Save && Save(request) ? property : xcb_atom_t{XCB_ATOM_NONE});
        if (request.selection == manager_ && request.target == targets_) {
            const std::vector<xcb_atom_t> offered{targets_, saveTargets_};
            Put(request.requestor, property, AtomList(offered));
            return Answer(request, property);
        }
        if (request.selection == clipboard_ && request.target == targets_ && !saved_.empty()) {
            std::vector<xcb_atom_t> offered{targets_};
            for (const auto& [target, value] : saved_)
                offered.push_back(target);
            Put(request.requestor, property, AtomList(offered));
            return Answer(request, property);
        }
        const auto saved = saved_.find(request.target);
        if (request.selection == clipboard_ && saved != saved_.end()) {
            Put(request.requestor, property, saved->second);
            return Answer(request, property);
        }
        Answer(request, XCB_ATOM_NONE);
    }

    // Fetches and records the targets that the requestor names in its property, or all that CLIPBOARD
    // offers, then owns CLIPBOARD.
    bool Save(const xcb_selection_request_event_t& request) {
        std::vector<xcb_atom_t> wanted;
        if (request.property != XCB_ATOM_NONE)
            wanted = XcbClient::Atoms(x_.TakeProperty(request.requestor, request.property));
        if (wanted.empty()) {
            const auto offered = Convert(targets_);
            if (!offered)
                return false;
            wanted = XcbClient::Atoms(*offered);
        }
        saved_.clear();
        std::filesystem::create_directories(record_);
        std::ofstream names(record_ / "TARGETS", std::ios::trunc);
        for (xcb_atom_t target : wanted) {
            const std::string name = x_.Name(target);
            names << name << '\n';
            if (Meta(target))
                continue;
            if (auto value = Convert(target)) {
                std::string file = name;
                std::replace(file.begin(), file.end(), '/', '_');
                std::ofstream(record_ / file, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(value->bytes.data()),
                           static_cast<std::streamsize>(value->bytes.size()));
                saved_[target] = std::move(*value);
            }
        }
        xcb_set_selection_owner(x_.connection(), x_.window(), clipboard_, XCB_CURRENT_TIME);
        return true;
    }

    [[noreturn]] void Dawdle() {
        for (;;) {
            Convert(targets_);
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }

    // Requests that come in meanwhile wait for their turn.
    std::optional<Property> Convert(xcb_atom_t target) {
        return x_.Convert(clipboard_, target, [this](Event e) { pending_.push_back(std::move(e)); });
    }

    // Targets that stand for a request rather than for a form of the data.
    bool Meta(xcb_atom_t target) const { return meta_.count(target) > 0; }

    void Put(xcb_window_t window, xcb_atom_t property, const Property& value) {
        xcb_change_property(x_.connection(), XCB_PROP_MODE_REPLACE, window, property, value.type, value.format,
                            static_cast<uint32_t>(value.bytes.size() / (value.format / 8)), value.bytes.data());
    }

    void Answer(const xcb_selection_request_event_t& request, xcb_atom_t property) { x_.Answer(request, property); }

    static Property AtomList(const std::vector<xcb_atom_t>& atoms) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(atoms.data());
        return {XCB_ATOM_ATOM, 32, std::vector<uint8_t>(bytes, bytes + atoms.size() * sizeof(xcb_atom_t))};
    }

    XcbClient x_;
    const std::filesystem::path record_;
    const Mode mode_;
    const xcb_atom_t manager_ = x_.Atom("CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard_ = x_.Atom("CLIPBOARD");
    const xcb_atom_t targets_ = x_.Atom("TARGETS");
    const xcb_atom_t saveTargets_ = x_.Atom("SAVE_TARGETS");
    const std::set<xcb_atom_t> meta_{targets_,
                                     saveTargets_,
                                     x_.Atom("MULTIPLE"),
                                     x_.Atom("TIMESTAMP"),
                                     x_.Atom("DELETE"),
                                     x_.Atom("INSERT_SELECTION"),
                                     x_.Atom("INSERT_PROPERTY")};
    std::map<xcb_atom_t, Property> saved_;
    std::deque<Event> pending_;
};

} // namespace

int main(int argc, char* argv[]) try {
    const std::string_view option = argc == 3 ? argv[2] : "";
    const Mode mode = option == "--refuse" ? Mode::Refuse : option == "--dawdle" ? Mode::Dawdle : Mode::Save;
    if (argc < 2 || argc > 3 || (argc == 3 && mode == Mode::Save)) {
        std::fputs("usage: clipboard_manager RECORD-FOLDER [--refuse | --dawdle]\n", stderr);
        return 1;
    }
    Manager manager(argv[1], mode);
    std::puts("ready");
    std::fflush(stdout);
    manager.Run();
} catch (const std::exception& e) {
    std::fprintf(stderr, "clipboard_manager: %s\n", e.what());
    return 1;
}
