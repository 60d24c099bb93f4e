#pragma once
// Values fixed when the client is built (CMake cache variables); the client reads no
// settings, options or environment of its own at run time.

// The service's address: scheme and host only, no path. The start page is this
// followed by "?p=mac&n=" and the application name.
extern const char* const kServiceAddress;
// An action file's first line containing this is a link of the messaging service's API.
extern const char* const kMessagingApiMarker;
// An action file's first line containing this is a link to the service's OAuth2 callback.
extern const char* const kCallbackMarker;
