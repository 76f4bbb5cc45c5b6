#pragma once
// What the DVD output step (CDVDOutputWnd) takes from the program, and the
// recorders it offers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/unknown.h"
#include "platform/win/types.h"
#include "storyboard/dvd/theme_list_view.h"

struct IDShowRemuxGraph;
struct IDVDAuthor;
struct IDVDAuthorCallback;
struct IFrameDecoder;
class ITallyra;
class CDVDOutputWnd;

// What the page takes from the program.
struct SDVDOutputContext {
    // The folder of the menu themes ("<program>/Theme").
    std::string themeRoot;
    // The folder the output file is proposed in; empty: the program's
    // default output folder (GetDefaultOutputFolder).
    std::string documentsFolder;
    // The template thumbnails, kept by the page; null: frames only.
    std::unique_ptr<IThemeThumbnailSource> thumbnails;
    // The bytes the user may still write on the volume of a folder; -1
    // when it cannot be told. Empty: the file system is asked.
    std::function<std::int64_t(const std::string& folder)> freeSpace;
    // The work folder of disc writing (the settings' Burning TempPath);
    // empty: the system's temporary folder.
    std::string burnTempFolder;
    // The burning engine; empty: CLSID_Tallyra through the activation entry.
    std::function<HRESULT(ITallyra** engine)> makeBurnEngine;
    // The disc authoring; empty: CreateDVDAuthorWrapper.
    std::function<HRESULT(IDVDAuthor** author)> makeAuthor;
    // The notification sink of a write; empty: CreateDVDOutputNotifySink.
    std::function<HRESULT(HWND owner, IDVDAuthorCallback** sink)> makeSink;
    // A part's remultiplexing graph into the authoring filter (the
    // wrapper's IBaseFilter); empty: CreateRemuxGraph.
    std::function<HRESULT(IUnknown* muxer, const std::string& part, HWND owner, IDShowRemuxGraph** graph)>
        makeRemuxGraph;
    // Starts the render of the movie into the page's target path (1: it
    // runs and will end with WM_PLAYER_NOTIFY); empty: the render session.
    std::function<int(CDVDOutputWnd& page)> startRender;
    // The frame decoder of the menu preview's video chapters; empty:
    // CLSID_LFrameDecoder through the activation entry.
    std::function<HRESULT(IFrameDecoder** decoder)> makeFrameDecoder;
    // Told each change of the busy state (the program's busy flag, which
    // keeps the system from suspending while the movie is written).
    std::function<void(bool busy)> busyChanged;
};

// One recorder the page offers: its drive letter and its two names.
struct SDVDRecorder {
    char letter = 0;
    std::string vendor;
    std::string model;
};
