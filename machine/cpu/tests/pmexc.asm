; Protected mode's exceptions about exceptions and tasks (386 and later):
; a #GP whose gate is absent becomes a double fault (#DF, error 0, at the
; instruction), an absent gate for #UD is a #NP of its own (#UD is not
; contributory); a task switch to a 386 TSS shorter than 104 bytes is
; #TS(selector), and so is IRET with NT set back to a TSS that is not busy;
; TF traps behind the next instruction (#DB); CR0.TS makes ESC, and WAIT
; with MP, #NM.
%include "cputest.inc"
%include "pmode.inc"
SHORT_TSS_SEL equ FIRST_FREE
IDLE_TSS_SEL equ FIRST_FREE + 8
NT      equ 4000h
ABSENT_GATE equ 06h                     ; a 286 interrupt gate, not present

        test_begin "pmexc"
        mov ds, [cs:scratch_seg]
        call pm_enter
        xor ebx, ebx
        mov bx, [cs:scratch_seg]
        shl ebx, 4
        add ebx, scratch + 800h
        pm_desc SHORT_TSS_SEL, ebx, 2Bh, ACC_TSS386, 0
        pm_desc IDLE_TSS_SEL, ebx, 103, ACC_TSS386, 0

        step "double fault: #NP while the processor enters #GP"
        pm_gate 13, CODE_SEL, _pm_stubs + 13 * 8, ABSENT_GATE
        fault_at 8, 0, mov ax, [0FFFFh]
        pm_gate 13, CODE_SEL, _pm_stubs + 13 * 8, 86h
        fault_at 13, 0, mov ax, [0FFFFh]        ; and again as it was

        step "#UD is benign: its absent gate is #NP alone"
        pm_gate 6, CODE_SEL, _pm_stubs + 6 * 8, ABSENT_GATE
        fault_at 11, 6 * 8 + 2, db 0Fh, 0FFh
        pm_gate 6, CODE_SEL, _pm_stubs + 6 * 8, 86h
        fault_at 6, 0FFFFh, db 0Fh, 0FFh

        step "#TS: a short TSS, IRET back to an idle task"
        fault_at 10, SHORT_TSS_SEL, jmp SHORT_TSS_SEL:0
        push ds
        mov ax, VARS_SEL
        mov ds, ax
        mov word [_TSS_OFF], IDLE_TSS_SEL       ; the back link
        pop ds
        pushf
        pop ax
        or ax, NT
        push ax
        popf
        fault_at 10, IDLE_TSS_SEL, iret
        pushf
        pop ax
        and ax, ~NT
        push ax
        popf

        step "#DB from TF, #NM while CR0.TS is set"
        arm .db
        pushf
        pop ax
        or ax, TF
        push ax
        popf
        nop
.dbf:   fail "no trap"
.db:    expect_fault 1, .dbf
        expect_error 0FFFFh
        mov eax, cr0
        or al, 0Ah                              ; TS, MP
        mov cr0, eax
        fault_at 7, 0FFFFh, fnop
        fault_at 7, 0FFFFh, wait
        clts
        no_fault fnop
        and al, ~0Ah
        mov cr0, eax
        call pm_leave
        test_end
