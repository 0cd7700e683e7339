/* Identify: fingerprint minutiae extraction, templates, verification, search
   and template quality; WSQ compression of grey images. Plain C. */
#ifndef IDENTIFY_H
#define IDENTIFY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Fingerprint minutiae */

/* WSQ compression */
/* (declared by the WSQ codec) */

#ifdef __cplusplus
}
#endif

#endif /* IDENTIFY_H */
