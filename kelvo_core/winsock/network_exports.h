// The network library's C exports: buffers (buff_), sockets (sock_) and system
// helpers (sys_). Reals are doubles truncated toward zero where an integer is
// meant; texts are zero-terminated 8-bit strings owned by the library and valid
// until the next call that fills the same area (a missing text is null).
// Socket exports return -1 for a bad socket, -2 for a bad buffer and the
// negated WinSock error code for a failed transfer.
#pragma once

#if defined(__GNUC__)
#define KELVO_NET_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KELVO_NET_EXPORT extern "C"
#endif

// Sockets.
KELVO_NET_EXPORT double kelvo_core_online_sock_connect(const char* host, double port, double mode);
KELVO_NET_EXPORT double kelvo_core_online_sock_listen(double port, double backlog, double mode);
KELVO_NET_EXPORT double kelvo_core_online_sock_accept(double sock, double mode);
KELVO_NET_EXPORT const char* kelvo_core_online_sock_ip(double sock);
KELVO_NET_EXPORT double kelvo_core_online_sock_nsync(double sock, double flag);
KELVO_NET_EXPORT double kelvo_core_online_sock_connected(double sock);
KELVO_NET_EXPORT double kelvo_core_online_sock_send(double sock, const char* ip, double port,
                                                    double buffer);
KELVO_NET_EXPORT double kelvo_core_online_sock_receive(double sock, double length, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_sock_format(double sock, double mode,
                                                      const char* separator);
KELVO_NET_EXPORT double kelvo_core_online_sock_sync(double sock, double mode);
KELVO_NET_EXPORT double kelvo_core_online_sock_close(double sock);
KELVO_NET_EXPORT const char* kelvo_core_online_sock_myhost();
KELVO_NET_EXPORT double kelvo_core_online_sock_compareip(const char* text, const char* pattern);
KELVO_NET_EXPORT double kelvo_core_online_sock_start();
KELVO_NET_EXPORT double kelvo_core_online_sock_exit();
KELVO_NET_EXPORT const char* kelvo_core_online_sock_hostip(const char* host);

// Buffers; the buffer handle is always the last argument.
KELVO_NET_EXPORT double kelvo_core_online_buff_wbyte(double value, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wshort(double value, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wushort(double value, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wint(double value, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wuint(double value, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wfloat(double value, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wdouble(double value, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wchars(const char* text, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_wstring(const char* text, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_rbyte(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_rshort(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_rushort(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_rint(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_ruint(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_rfloat(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_rdouble(double buffer);
KELVO_NET_EXPORT const char* kelvo_core_online_buff_rchars(double count, double buffer);
KELVO_NET_EXPORT const char* kelvo_core_online_buff_rstring(double buffer);
KELVO_NET_EXPORT const char* kelvo_core_online_buff_rsep(const char* separator, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_getpos(double which, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_setpos(double position, double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_size(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_bytesleft(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_clear(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_create();
KELVO_NET_EXPORT double kelvo_core_online_buff_free(double buffer);
KELVO_NET_EXPORT double kelvo_core_online_buff_copy(double destination, double source);

// System.
KELVO_NET_EXPORT double kelvo_core_online_sys_init();
KELVO_NET_EXPORT double kelvo_core_online_sys_free();
KELVO_NET_EXPORT double kelvo_core_online_sys_netconnected();
KELVO_NET_EXPORT double kelvo_core_online_sys_ip2uint(const char* ip);
KELVO_NET_EXPORT const char* kelvo_core_online_sys_uint2ip(double value);
