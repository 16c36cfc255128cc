; Privilege levels without faults (386): to ring 3 by a far return, which
; nulls the data segment registers ring 3 may not hold; into ring 0
; through a call gate, which switches to the TSS's ring-0 stack and copies
; the parameters; back out by a far return, as Intel's 386 manual
; describes them. ringfaults holds the checks that fault.
%include "cputest.inc"
%include "pmode.inc"
GATE    equ FIRST_FREE                  ; a call gate to ring_0, DPL 3, one word of parameters
BACK    equ FIRST_FREE + 8              ; a call gate to back_in_0: the way home

        test_begin "rings"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]
        call pm_enter
        ; 286 call gates (present, DPL 3, type 4).
        mov ax, GATE
        mov bx, CODE_SEL
        mov cx, ring_0
        mov dx, 01E4h                           ; one parameter
        call pm_call_gate
        mov ax, BACK
        mov cx, back_in_0
        mov dx, 00E4h
        call pm_call_gate
        mov [scratch + 10h], sp                 ; ring 0's stack, to come back to
        mov ax, ss
        mov [scratch + 12h], ax

        step "to ring 3 by RETF: CS, SS and the data segments"
        mov ax, DATA3_SEL
        mov es, ax                              ; ES may stay, DS may not
        push word STACK3_SEL
        push word 0FF00h
        push word CODE3_SEL
        push word .ring3
        retf
.ring3: mov ax, cs
        expect ax, CODE3_SEL
        mov ax, ss
        expect ax, STACK3_SEL
        mov cx, sp
        expect cx, 0FF00h
        mov ax, ds
        expect ax, 0                            ; DATA_SEL (DPL 0) was nulled
        mov ax, es
        expect ax, DATA3_SEL

        step "a call gate into ring 0: the TSS's stack and the parameter"
        mov ax, DATA3_SEL
        mov ds, ax
        push word 1234h                         ; the parameter
        call GATE:0
        mov [scratch + 20h], ax                 ; what ring 0 saw, as AX..DI
        mov [scratch + 22h], bx
        mov [scratch + 24h], cx
        mov [scratch + 26h], dx
        mov [scratch + 28h], si
        mov [scratch + 2Ah], di
        mov cx, sp
        expect cx, 0FF00h                       ; RETF 2 took the parameter
        mov ax, cs
        expect ax, CODE3_SEL
        expect [scratch + 20h], CODE_SEL        ; ring 0's CS
        expect [scratch + 22h], STACK_SEL       ; its SS: SS0 of the TSS
        expect [scratch + 26h], 1234h           ; the parameter, copied
        expect [scratch + 28h], CODE3_SEL       ; the return CS
        expect [scratch + 2Ah], STACK3_SEL      ; the caller's SS
        push ds                                 ; ring 0's SP: ESP0 less 5 words
        mov ax, VARS_SEL
        mov ds, ax
        mov dx, [_TSS_OFF + 4]
        pop ds
        sub dx, 10
        expect [scratch + 24h], dx

        step "home to ring 0 through a second gate"
        call BACK:0
        fail "back from BACK"

; Ring 0 through GATE: notes what it sees, returns to ring 3.
ring_0: mov ax, cs
        mov bx, ss
        mov cx, sp
        mov bp, sp
        mov dx, [bp + 4]                        ; IP, CS, the parameter, SP, SS
        mov si, [bp + 2]
        mov di, [bp + 8]
        retf 2

; Ring 0 through BACK: the frame is left; the test goes on at ring 0.
back_in_0:
        mov ax, cs
        expect ax, CODE_SEL
        mov ax, DATA_SEL
        mov ds, ax
        mov es, ax
        mov ss, [scratch + 12h]
        mov sp, [scratch + 10h]

        step "pm_ring3 and pm_ring0, the include's round trip"
        call pm_ring3
        mov ax, cs
        expect ax, CODE3_SEL
        mov cx, sp
        expect cx, 0FF00h
        call pm_ring0
        mov ax, cs
        expect ax, CODE_SEL
        mov ax, ds
        expect ax, DATA_SEL
        mov cx, sp
        expect cx, [scratch + 10h]
        call pm_leave
        test_end
