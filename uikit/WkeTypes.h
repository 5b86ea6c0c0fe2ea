// The web engine's C types as the program and the engine share them: view
// and string handles, script values, the records and callbacks the program
// passes. The engine stand-in implements its entry points on these.
#pragma once

#include <windows.h>

struct wkeSettings;
typedef struct _tagWkeWebView* wkeWebView;
typedef struct _tagWkeString* wkeString;
typedef void* jsExecState;
typedef long long jsValue;
typedef void* wkeNetJob;

struct wkeRect {
    int x;
    int y;
    int w;
    int h;
};

struct wkeViewSettings {
    int size;
    unsigned int bgColor;  // 0xAARRGGBB
};

struct wkeWindowFeatures;

typedef wkeWebView (*wkeCreateViewCallback)(wkeWebView view, void* param, int navigationType, wkeString url,
                                            const wkeWindowFeatures* features);
typedef void (*wkeLoadingFinishCallback)(wkeWebView view, void* param, wkeString url, int result,
                                         wkeString failedReason);
typedef void (*wkeLoadUrlFailCallback)(wkeWebView view, void* param, const char* url, wkeNetJob job);
typedef bool (*wkeLoadUrlBeginCallback)(wkeWebView view, void* param, const char* url, wkeNetJob job);
typedef void (*wkeLoadUrlEndCallback)(wkeWebView view, void* param, const char* url, wkeNetJob job, void* buf, int len);
typedef void (*wkePaintUpdatedCallback)(wkeWebView view, void* param, HDC dc, int x, int y, int cx, int cy);
typedef void (*wkeURLChangedCallback)(wkeWebView view, void* param, wkeString url);
typedef jsValue (*jsNativeFunction)(jsExecState es);
typedef jsValue (*wkeJsNativeFunction)(jsExecState es, void* param);

// The form of the entry points the program never calls.
using WkeUntyped = void*();
