; FCBNAME op name [new]: an FCB call on a name field filled by hand, 11
; characters as given ('_' for a blank), as programs fill FCBs without the
; parse call. op C creates (and closes), O opens, D deletes, R renames to
; new. The exit code is the call's AL: 0 done, FFh refused.
bits 16
cpu 8086
org 100h

start:
        cld
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        mov bl, al
        inc si
        mov di, fcb + 1
        call field
        cmp bl, 'R'
        jne .call
        inc si
        mov di, fcb + 11h
        call field
.call:  mov dx, fcb
        mov ah, 16h
        cmp bl, 'C'
        je .int
        mov ah, 0Fh
        cmp bl, 'O'
        je .int
        mov ah, 13h
        cmp bl, 'D'
        je .int
        mov ah, 17h
.int:   int 21h
        push ax
        cmp ah, 16h
        jne .done
        test al, al
        jnz .done
        mov dx, fcb
        mov ah, 10h
        int 21h
.done:  pop ax
        mov ah, 4Ch
        int 21h

; Copies 11 characters from SI to DI, '_' becoming a blank.
field:  mov cx, 11
.next:  lodsb
        cmp al, '_'
        jne .put
        mov al, ' '
.put:   stosb
        loop .next
        ret

fcb:    times 37 db 0
