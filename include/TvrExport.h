/* What every exported interface of the terminal's libraries shares. */
#ifndef TVR_EXPORT_H
#define TVR_EXPORT_H

/* The exports never let an exception out; C++ callers see it in the type. */
#ifdef __cplusplus
#define TVR_NOTHROW noexcept
#else
#define TVR_NOTHROW
#endif

#endif /* TVR_EXPORT_H */
