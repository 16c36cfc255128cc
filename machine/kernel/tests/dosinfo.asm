; DOSINFO: disk information, flags, errors and handle services as DOS
; documents them. Prints "INFO OK", or "FAIL nn" with the number of the step
; that went wrong (also the exit code).
bits 16
cpu 8086
org 100h

%macro step 1
        mov byte [stepno], %1
%endmacro
%macro expect 2
        cmp %1, %2
        je %%ok
        jmp fail
%%ok:
%endmacro
%macro fail_if 1                ; a condition code
        j%-1 %%ok
        jmp fail
%%ok:
%endmacro

start:
        step 1                  ; 36h and 1Ch tell one geometry
        mov ah, 36h
        mov dl, 0
        int 21h
        cmp ax, 0FFFFh
        fail_if e
        mov [spc], ax
        mov [freec], bx
        mov [bps], cx
        mov [total], dx
        cmp dx, bx
        fail_if b               ; no more free clusters than clusters
        push ds
        mov ah, 1Ch
        mov dl, 0
        int 21h
        mov bl, [bx]            ; the media byte
        pop ds
        expect bl, 0F8h
        xor ah, ah
        expect ax, [spc]
        expect cx, [bps]
        expect dx, [total]

        step 2                  ; the drive parameter block agrees
        push ds
        mov ah, 32h
        mov dl, 0
        int 21h
        mov cx, [bx+2]          ; bytes per sector
        mov al, [bx+4]          ; sectors per cluster - 1
        mov dx, [bx+0Dh]        ; clusters + 1, at most FFFFh
        mov ah, [bx+17h]        ; media
        pop ds
        expect cx, [bps]
        expect ah, 0F8h
        inc al
        expect al, [spc]
        mov ax, [total]
        inc ax
        jnz .top
        dec ax
.top:   expect dx, ax
        push ds
        mov ah, 32h
        mov dl, 26              ; Z: is there, Y: is not
        int 21h
        mov cl, al
        mov ah, 32h
        mov dl, 25
        int 21h
        pop ds
        expect cl, 0
        expect al, 0FFh

        step 3                  ; InDOS and the critical-error flag: both clear out here
        push es
        mov ah, 34h
        int 21h
        mov al, [es:bx]
        mov ah, [es:bx-1]
        pop es
        expect ax, 0

        step 4                  ; the switch character
        mov ax, 3700h
        int 21h
        expect al, 0
        expect dl, '/'

        step 5                  ; 59h reports the last failing call
        mov dx, nofile
        mov ax, 3D00h
        int 21h
        fail_if nc
        expect ax, 2
        mov ah, 30h             ; a call that succeeds leaves it
        int 21h
        mov ah, 59h
        xor bx, bx
        int 21h
        expect ax, 2
        expect bh, 8            ; not found
        expect ch, 2            ; block device

        step 6                  ; locks on a file nobody else holds
        mov dx, lockname
        xor cx, cx
        mov ah, 3Ch
        int 21h
        fail_if c
        mov [handle], ax
        mov bx, ax
        mov ax, 5C00h
        xor cx, cx
        xor dx, dx
        xor si, si
        mov di, 100
        int 21h
        fail_if c
        mov ax, 5C01h
        int 21h
        fail_if c
        mov ah, 68h             ; commit
        int 21h
        fail_if c
        mov ah, 3Eh
        int 21h
        mov ax, 5C00h           ; a closed handle
        int 21h
        fail_if nc
        expect ax, 6

        step 7                  ; 30 handles, once the table has room for them
        mov bx, 1000h           ; the program keeps 64 KiB, the rest is free
        mov ah, 4Ah
        int 21h
        fail_if c
        mov bx, 30
        mov ah, 67h
        int 21h
        fail_if c
        mov cx, 25
.open:  push cx
        mov dx, lockname
        mov ax, 3D00h
        int 21h
        pop cx
        fail_if c
        loop .open
        expect ax, 29           ; the last of handles 5-29

        step 8                  ; binary mode of the console sticks
        mov ax, 4400h
        mov bx, 1
        int 21h
        fail_if c
        test dl, 80h
        fail_if z
        xor dh, dh
        or dl, 20h
        mov ax, 4401h
        int 21h
        fail_if c
        mov ax, 4400h
        int 21h
        test dl, 20h
        fail_if z
        and dl, 0DFh
        mov ax, 4401h
        int 21h
        mov ax, 440Eh           ; one letter per drive
        mov bl, 0
        int 21h
        fail_if c
        expect al, 0

        step 9                  ; upper case and yes/no of the country
        mov ax, 6520h
        mov dl, 84h             ; a umlaut
        int 21h
        expect dl, 8Eh
        mov ax, 6523h
        mov dl, 'y'
        int 21h
        expect ax, 1

        step 10                 ; what DOS does not have
        mov ax, 71A0h
        int 21h
        fail_if nc
        expect ax, 7100h
        clc
        mov ax, 1855h
        int 21h
        fail_if c
        expect ax, 1800h

        mov dx, okmsg
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h

fail:   mov al, [stepno]
        aam 10
        add ax, 3030h
        mov [failnum], ah
        mov [failnum+1], al
        mov dx, failmsg
        mov ah, 09h
        int 21h
        mov al, [stepno]
        mov ah, 4Ch
        int 21h

stepno   db 0
spc      dw 0
freec    dw 0
bps      dw 0
total    dw 0
handle   dw 0
nofile   db "NOSUCH.TXT", 0
lockname db "LOCK.DAT", 0
okmsg    db "INFO OK", 13, 10, "$"
failmsg  db "FAIL "
failnum  db "00", 13, 10, "$"
